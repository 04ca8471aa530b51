// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption, label, list entry and status panel shows its whole text,
// in both languages, at the window's first size.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTest>

#include "tests/formfixture.h"
#include "tests/support/find.h"
#include "wave/form2.h"

namespace {
// What of a control's text does not fit its room, or "" when all of it does.
std::string Cut(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const auto over = [&](const QString& text, int room) -> std::string {
        const int need = fm.horizontalAdvance(text);
        if (need <= room) return {};
        return w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " + std::to_string(need) +
               " px, has " + std::to_string(room);
    };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // A row's HEX box carries its row number as a caption no one sees.
        if (w->objectName().startsWith(QLatin1String("HEX"))) return {};
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (text.isEmpty()) return {};
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
            return b->sizeHint().width() <= b->width() ? std::string() : over(text, b->width() - (b->sizeHint().width() - fm.horizontalAdvance(text)));
        return over(text, b->width() - 4);
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap() && l->textFormat() != Qt::RichText && !l->text().isEmpty()) {
            // A wrapped caption needs its lines' height.
            const int need = l->heightForWidth(l->contentsRect().width());
            if (need <= l->contentsRect().height()) return {};
            return w->objectName().toStdString() + " \"" + l->text().toStdString() + "\" needs " +
                   std::to_string(need) + " px of height, has " + std::to_string(l->contentsRect().height());
        }
        if (l->wordWrap() || l->textFormat() == Qt::RichText || l->text().isEmpty()) return {};
        return over(l->text(), l->contentsRect().width());
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) return {};
        // Any entry may be the one shown: the longest must fit. The port
        // list is the exception: its entries carry the device's own name,
        // shown whole in the open list.
        if (c->objectName() == QLatin1String("ComComboBox1")) return {};
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        for (int i = 0; i < c->count(); ++i)
            if (std::string cut = over(c->itemText(i), field.width()); !cut.empty()) return cut;
    }
    return {};
}

std::vector<std::string> CutTexts(QWidget& window) {
    std::vector<std::string> cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || w->window() != &window) continue;
        const std::string c = Cut(w);
        if (!c.empty()) cut.push_back(c);
    }
    return cut;
}
}  // namespace

TEST_F(FormFixture, EveryTextFitsItsRoomInBothLanguages) {
    openPort();
    fake.serial.setLines(true, true, true);  // the modem-line panel shows all three
    Find<QAction>(*form, "BitBtn1")->trigger();  // the waveform window too
    form->Button5Click();                         // and the side panel with the rows' heads
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
        form->resize(792, 600);  // the first size (the window's minimum may be larger)
        form->Rfreues100msTimer();
        QApplication::processEvents();
        for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(&form->waveform())}) {
            const std::vector<std::string> cut = CutTexts(*window);
            EXPECT_TRUE(cut.empty()) << [&] {
                std::string all;
                for (const std::string& c : cut) all += c + "\n";
                return all;
            }();
        }
        EXPECT_LE(form->width(), 1000) << "the window stays a size a laptop shows";
        // The rows' column heads stand apart.
        const char* heads[] = {"Labe4", "Label24", "Label25", "SpeedButton3", "SpeedButton4", "Label11", "Label12"};
        for (const char* a : heads) {
            for (const char* b : heads) {
                if (std::string(a) >= b) continue;
                EXPECT_FALSE(Find<QWidget>(*form, a)->geometry().intersects(Find<QWidget>(*form, b)->geometry()))
                    << a << " covers " << b;
            }
        }
    }
}

// Made as small as the window lets itself be, every control still has the
// room it needs: none is narrower than its smallest size, none covers a
// sibling, every caption is whole.
TEST_F(FormFixture, AtItsMinimumSizeNothingOverlaps) {
    openPort();
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
        form->resize(520, 380);
        QApplication::processEvents();
        form->resize(1, 1);  // the smallest the window takes
        QApplication::processEvents();
        EXPECT_GT(form->width(), 520);
        EXPECT_LE(form->width(), 792) << "the first size is at least the minimum";
        std::vector<std::string> faults = CutTexts(*form);
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(form.get()) || w->window() != form.get()) continue;
            const bool fixedWidth = w->minimumWidth() == w->maximumWidth();
            if (!fixedWidth && w->width() < w->minimumSizeHint().width())
                faults.push_back(w->objectName().toStdString() + " squeezed to " + std::to_string(w->width()) + " px");
            if (!w->parentWidget() || qobject_cast<QScrollArea*>(w->parentWidget()->parentWidget())) continue;
            for (QWidget* sib : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (sib == w || !sib->isVisibleTo(form.get()) || sib->isWindow()) continue;
                if (w < sib && w->geometry().intersects(sib->geometry()))
                    faults.push_back(w->objectName().toStdString() + " covers " + sib->objectName().toStdString());
            }
        }
        EXPECT_TRUE(faults.empty()) << [&] {
            std::string all;
            for (const std::string& c : faults) all += c + "\n";
            return all;
        }();
    }
}
