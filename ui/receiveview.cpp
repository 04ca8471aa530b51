// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receiveview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

#include "base/gbk.h"
#include "rx/rxconvert.h"

namespace {
// A thumb that stays big enough to grab, however long the text.
class ThumbStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override {
        // Raises the base style's minimum thumb length to at least 24 px; every other metric
        // passes through unchanged.
        if (m == PM_ScrollBarSliderMin) return std::max(24, QProxyStyle::pixelMetric(m, o, w));
        return QProxyStyle::pixelMetric(m, o, w);
    }
};

const char* Pick(bool english, const char* en, const char* cn) { return english ? en : cn; }

// The find bar keeps every key typed into it: one its edit passes on (Enter
// after a search, a control key) must not reach the window behind it, whose
// keys go to the link.
class FindBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting stops the key here, before it can propagate to the ReceiveView, whose
    // keyPressEvent would hand it to onKey.
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
};
}  // namespace

ReceiveView::ReceiveView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The text always holds at least one line, even when empty; lines_.back(), lineOfRow and posAt
    // rely on it.
    lines_.emplace_back();
    // With the bar always shown, the viewport width does not change as text grows past a page, so
    // cols_ stays put. With no horizontal bar, long lines wrap instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // Single-shot: scheduleRefresh starts it only when it is not running, so many appends inside
    // one interval produce one refresh.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &ReceiveView::refresh);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Following resumes exactly when the user brings the bar to its maximum. Moves made by
        // syncScrollBar itself (syncing_) do not change followEnd_.
        if (!syncing_) setFollowEnd(v >= verticalScrollBar()->maximum());
    });
    auto* thumb = new ThumbStyle;
    // Parented to the scroll bar, the style is deleted along with it.
    thumb->setParent(verticalScrollBar());
    verticalScrollBar()->setStyle(thumb);

    // Hidden until text arrives while the view is scrolled back; clicking it returns to the end.
    newBelow_ = new QToolButton(this);
    newBelow_->setObjectName(QStringLiteral("NewDataBelow"));
    newBelow_->setCursor(Qt::ArrowCursor);
    newBelow_->setFocusPolicy(Qt::NoFocus);
    newBelow_->hide();
    connect(newBelow_, &QToolButton::clicked, this, &ReceiveView::scrollToEnd);

    findBar_ = new FindBar(this);
    findBar_->setObjectName(QStringLiteral("FindBar"));
    findBar_->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(findBar_);
    bar->setContentsMargins(4, 2, 4, 2);
    findText_ = new QLineEdit(findBar_);
    findText_->setObjectName(QStringLiteral("FindText"));
    auto* previous = new QToolButton(findBar_);
    auto* next = new QToolButton(findBar_);
    auto* close = new QToolButton(findBar_);
    findCount_ = new QLabel(findBar_);
    findCount_->setObjectName(QStringLiteral("FindCount"));
    previous->setObjectName(QStringLiteral("FindPrevious"));
    next->setObjectName(QStringLiteral("FindNext"));
    close->setObjectName(QStringLiteral("FindClose"));
    previous->setArrowType(Qt::UpArrow);
    next->setArrowType(Qt::DownArrow);
    close->setText(QStringLiteral("\u00D7"));
    bar->addWidget(findText_, 1);
    bar->addWidget(findCount_);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(close);
    findBar_->hide();
    // As in a log reader: from the newest data back, Enter goes to older
    // matches and Shift+Enter to newer ones.
    connect(findText_, &QLineEdit::returnPressed, this, [this] { findNext(findText_->text(), true); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // WidgetShortcut keeps Shift+Enter to the find edit itself; plain Enter goes through
        // returnPressed.
        auto* newer = new QShortcut(QKeySequence(Qt::SHIFT | key), findText_);
        newer->setContext(Qt::WidgetShortcut);
        connect(newer, &QShortcut::activated, this, [this] { findNext(findText_->text(), false); });
    }
    // Editing clears the count and the red background; searching happens only on Enter or the
    // arrow buttons.
    connect(findText_, &QLineEdit::textEdited, this, [this] { showFindResult(-1, -1); });
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    // Escape works with the focus anywhere inside the find bar; it hides the bar and gives the
    // focus back to the view.
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, [this] {
        findBar_->hide();
        setFocus();
    });
    connect(next, &QToolButton::clicked, this, [this] { findNext(findText_->text(), false); });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(findText_->text(), true); });
    connect(close, &QToolButton::clicked, this, [this] {
        findBar_->hide();
        setFocus();
    });
    // Captions start in Chinese; updateMetrics gives the cell sizes and column count before any
    // text is laid out.
    setEnglish(false);
    updateMetrics();
}

void ReceiveView::setEnglish(bool english) {
    english_ = english;
    newBelow_->setText(QString::fromUtf8(Pick(english, "\u25BC New data below", "\u25BC 下方有新数据")));
    newBelow_->adjustSize();
    findText_->setPlaceholderText(QString::fromUtf8(Pick(english, "Find (Enter: older)", "查找 (回车: 更早的)")));
    findBar_->findChild<QToolButton*>(QStringLiteral("FindPrevious"))
        ->setToolTip(QString::fromUtf8(Pick(english, "Older match (Enter)", "更早的 (回车)")));
    findBar_->findChild<QToolButton*>(QStringLiteral("FindNext"))
        ->setToolTip(QString::fromUtf8(Pick(english, "Newer match (Shift+Enter)", "更新的 (Shift+回车)")));
    // A shown "Not found" is retranslated; a count is digits only and needs no change.
    if (findFound_ == 0) showFindResult(0, 0);
    findBar_->findChild<QToolButton*>(QStringLiteral("FindClose"))
        ->setToolTip(QString::fromUtf8(Pick(english, "Close (Esc)", "关闭 (Esc)")));
    placeOverlays();
}

void ReceiveView::setFollowEnd(bool follow) {
    // Turning following off does not show the indicator by itself; appendText shows it when new
    // text arrives.
    followEnd_ = follow;
    if (follow) newBelow_->hide();
}

bool ReceiveView::newDataBelow() const { return !newBelow_->isHidden(); }

void ReceiveView::placeOverlays() {
    const QRect vp = viewport()->geometry();
    int bottom = vp.bottom();
    if (!findBar_->isHidden()) {
        const int h = findBar_->sizeHint().height();
        // The find bar spans the viewport's bottom; the indicator then sits 4 px above the bar
        // instead of above the viewport's edge, 8 px from the right.
        findBar_->setGeometry(vp.left(), bottom - h + 1, vp.width(), h);
        bottom -= h;
    }
    const QSize s = newBelow_->sizeHint();
    newBelow_->setGeometry(vp.right() - s.width() - 8, bottom - s.height() - 4, s.width(), s.height());
}

void ReceiveView::layoutLine(Line& line, int from) const {
    // Wraps text[from..] after the rows already laid out; O(new characters).
    const QChar* s = line.text.constData();
    const int n = static_cast<int>(line.text.size());
    // breaks holds the offsets where the second and later rows start; lastRowCells counts the
    // cells used in the last row. wrapAfter is the offset just past the latest blank in the
    // current row (-1 when none), and cellsAtWrap is the number of cells up to it. These persist
    // between calls, so an append continues the last row.
    int cells = line.lastRowCells;
    for (int i = from; i < n;) {
        // A run of printable ASCII that fits in the row, the bulk of any
        // stream: no break can fall inside it, only its last blank counts.
        int k = 0, lastBlank = -1;
        // The run is bounded by the free cells and the remaining characters; each printable ASCII
        // character counts as one cell without calling cellsAt.
        for (const int room = std::min(cols_ - cells, n - i); k < room; ++k) {
            const ushort u = s[i + k].unicode();
            // Control characters and anything outside ASCII end the run and go one at a time
            // through cellsAt.
            if (u < 0x20 || u > 0x7E) break;
            if (u == ' ') lastBlank = k;
        }
        if (k > 0) {
            if (lastBlank >= 0) {
                line.wrapAfter = i + lastBlank + 1;
                line.cellsAtWrap = cells + lastBlank + 1;
            }
            cells += k;
            i += k;
            continue;
        }
        const QChar c = s[i];
        const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t');
        // The width is asked with the current column because it may depend on where the character
        // starts; after a break it is computed again for the new column.
        int w = cellsAt(c, cells);
        // Blanks may hang past the edge; anything else starts a new row.
        if (!blank && w > 0 && cells + w > cols_ && cells > 0) {
            const int rowStart = line.breaks.empty() ? 0 : line.breaks.back();
            if (line.wrapAfter > rowStart) {
                // The word since the last blank moves down whole (it holds no TAB).
                line.breaks.push_back(line.wrapAfter);
                // Example with cols_ 10: row "ab cdefghi" is full at 10 cells, with wrapAfter 3
                // and cellsAtWrap 3. Then 'j' does not fit, so a break goes at offset 3 and cells
                // becomes 7 for "cdefghi". 'j' then takes cell 8.
                cells -= line.cellsAtWrap;
            }
            // Still too wide after moving the word down, or no blank in this row: the break falls
            // right before this character.
            if (cells + w > cols_ && cells > 0) {
                // A word longer than a row is cut.
                line.breaks.push_back(i);
                cells = 0;
            }
            // The new row holds no blank yet.
            line.wrapAfter = -1;
            w = cellsAt(c, cells);
        }
        cells += w;
        if (blank) {
            line.wrapAfter = i + 1;
            line.cellsAtWrap = cells;
        }
        ++i;
    }
    // Saved so the next append continues the last row where this one stopped.
    line.lastRowCells = cells;
}

// Gives (cell column, row within the line), or (-1, -1) for a line out of range. The row is the
// last one starting at or before offset, and an offset past the text counts up to its end.
QPoint ReceiveView::cellPosition(int line, int offset) const {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return QPoint(-1, -1);
    const Line& l = lines_[static_cast<size_t>(line)];
    int r = 0;
    while (r + 1 < l.rows() && rowStart(l, r + 1) <= offset) ++r;
    int cells = 0;
    for (int i = rowStart(l, r); i < offset && i < static_cast<int>(l.text.size()); ++i) cells += cellsAt(l.text[i], cells);
    return QPoint(cells, r);
}

void ReceiveView::appendToLastLine(const QChar* s, int n) {
    if (n <= 0) return;
    Line& l = lines_.back();
    int from = static_cast<int>(l.text.size());
    // Only the new characters are laid out; the line's earlier rows stay as they are.
    l.text.append(s, n);
    layoutLine(l, from);
}

void ReceiveView::appendGbk(const char* data, size_t n) {
    if (n == 0) return;
    appendText(GbkToQ(data, n));
}

void ReceiveView::appendText(const QString& text) {
    // Only the first text after scrolling back shows the indicator; it stays until following
    // resumes.
    if (!followEnd_ && newBelow_->isHidden() && !text.isEmpty()) {
        // Scrolled back: the view stays where the user put it, and says so.
        placeOverlays();
        newBelow_->show();
        newBelow_->raise();
    }
    // Dirty from the current last row, because appended text can extend it.
    markDirtyFrom(totalRows() - 1);  // the last row may grow
    const QChar* s = text.constData();
    const int n = static_cast<int>(text.size());
    int start = 0;
    // Each '\n' ends the current line and starts a new one whose firstRow follows the old one's
    // rows. The text after the last '\n', possibly empty, goes to the new last line.
    for (qsizetype found; (found = text.indexOf(QLatin1Char('\n'), start)) >= 0;) {
        const int i = static_cast<int>(found);
        appendToLastLine(s + start, i - start);
        Line& last = lines_.back();
        // A CR right before the LF belongs to the line break.
        if (!last.text.isEmpty() && last.text.back() == QLatin1Char('\r')) {
            last.text.chop(1);
            totalChars_ -= 1;
        }
        Line next;
        next.firstRow = last.firstRow + last.rows();
        lines_.push_back(std::move(next));
        start = i + 1;
    }
    appendToLastLine(s + start, n - start);
    // n counts each '\n' too, so totalChars_ includes one per line break; dropOldest subtracts the
    // same +1 per line.
    totalChars_ += n;
    // Over the cap, text is cut down to three quarters of it, so trimming happens rarely and not
    // on every append.
    if (totalChars_ > maxChars_) dropOldest();
    scheduleRefresh();
}

void ReceiveView::dropOldest() {
    // Example: maxChars_ 1,000,000 gives a target of 750,000.
    const qsizetype target = maxChars_ / 4 * 3;
    size_t drop = 0;
    qsizetype total = totalChars_;
    // Whole lines go from the front, each counting its text plus its break, but the last line
    // always stays.
    while (drop + 1 < lines_.size() && total > target) {
        total -= lines_[drop].text.size() + 1;
        ++drop;
    }
    if (drop > 0) {
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        auto shift = [&](Pos& p) {
            // Positions in dropped lines move to the first kept line with their offset capped to
            // its length; positions in kept lines move up by drop.
            p.line = p.line >= static_cast<int>(drop) ? p.line - static_cast<int>(drop) : 0;
            if (p.line == 0 && p.offset > lines_[0].text.size()) p.offset = static_cast<int>(lines_[0].text.size());
        };
        shift(anchor_);
        shift(cursor_);
        // The lines that stay keep their wrapping: only their rows move up.
        const qint64 base = lines_[0].firstRow;
        for (Line& l : lines_) l.firstRow -= base;
    }
    if (total > target && lines_.size() == 1) {
        // One endless line: its front goes, and it is wrapped again.
        Line& l = lines_[0];
        qsizetype cut = total - target;
        // The cut moves one further when it would leave a lone low surrogate at the front, so a
        // character beyond the BMP is never split.
        if (cut < l.text.size() && l.text[cut].isLowSurrogate()) ++cut;
        l.text.remove(0, cut);
        total -= cut;
        // The selection is cleared because every offset in the cut line has moved.
        anchor_ = cursor_ = Pos();
        relayoutAll();
    }
    totalChars_ = total;
    markAllDirty();
}

void ReceiveView::clear() {
    lines_.clear();
    lines_.emplace_back();
    totalChars_ = 0;
    anchor_ = cursor_ = Pos();
    setFollowEnd(true);
    markAllDirty();
    scheduleRefresh();
}

// Removes one UTF-16 unit or a whole surrogate pair from the last line; when that line is empty,
// the line break before it goes instead. The layout is rebuilt from the line's start because the
// wrapping state cannot be undone step by step.
void ReceiveView::removeLastChar() {
    Line& last = lines_.back();
    if (!last.text.isEmpty()) {
        int cut = 1;
        if (last.text.size() >= 2 && last.text.back().isLowSurrogate()) cut = 2;
        last.text.chop(cut);
        totalChars_ -= cut;
        last.breaks.clear();
        last.lastRowCells = 0;
        last.wrapAfter = -1;
        last.cellsAtWrap = 0;
        layoutLine(last, 0);
    } else if (lines_.size() > 1) {
        lines_.pop_back();
        totalChars_ -= 1;
    }
    // Selection ends beyond the new end are pulled back to it.
    Pos end{static_cast<int>(lines_.size()) - 1, static_cast<int>(lines_.back().text.size())};
    if (end < anchor_) anchor_ = end;
    if (end < cursor_) cursor_ = end;
    markAllDirty();
    scheduleRefresh();
}

void ReceiveView::setGbkText(const std::string& bytes) {
    clear();
    appendGbk(bytes);
}

// Lines are joined by '\n' with none after the last; the reserve counts one unit extra.
QString ReceiveView::plainText() const {
    qsizetype total = 0;
    for (const Line& l : lines_) total += l.text.size() + 1;
    QString out;
    out.reserve(total);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += QLatin1Char('\n');
        out += lines_[i].text;
    }
    return out;
}

std::vector<QString> ReceiveView::displayedLines() const {
    std::vector<QString> out;
    for (const Line& l : lines_)
        for (int r = 0; r < l.rows(); ++r) out.push_back(l.text.mid(rowStart(l, r), rowEnd(l, r) - rowStart(l, r)));
    return out;
}

bool ReceiveView::hasSelection() const { return !(anchor_ == cursor_); }

QString ReceiveView::selectedText() const {
    // Ordered by Pos, so a selection dragged upwards reads the same; lines are joined by '\n'.
    Pos a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
    if (a == b) return QString();
    QString out;
    for (int li = a.line; li <= b.line && li < static_cast<int>(lines_.size()); ++li) {
        const QString& t = lines_[static_cast<size_t>(li)].text;
        int from = li == a.line ? a.offset : 0;
        int to = li == b.line ? b.offset : static_cast<int>(t.size());
        out += t.mid(from, to - from);
        if (li != b.line) out += QLatin1Char('\n');
    }
    return out;
}

void ReceiveView::selectAll() {
    anchor_ = Pos();
    cursor_.line = static_cast<int>(lines_.size()) - 1;
    cursor_.offset = static_cast<int>(lines_.back().text.size());
    viewport()->update();
}

void ReceiveView::copy() const {
    // Without a selection the clipboard keeps what it had.
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void ReceiveView::setBackgroundColor(const QColor& c) {
    background_ = c;
    viewport()->update();
}

void ReceiveView::setTextColor(const QColor& c) {
    textColor_ = c;
    viewport()->update();
}

void ReceiveView::updateMetrics() {
    QFontMetrics fm(font());
    // The advance of '0' is the cell width; every character takes whole cells of it.
    cellW_ = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    lineH_ = std::max(1, fm.lineSpacing());
    ascent_ = fm.ascent();
    // Measured fits depend on the font, so they are forgotten with it.
    advanceFits_.clear();
    int w = viewport()->width() - 2 * kMargin;
    // Example: 620 px of text width with 8 px cells gives 77 columns; never fewer than 2.
    cols_ = std::max(2, w / cellW_);
}

// A full rewrap; firstRow is recomputed as the running sum of the rows.
void ReceiveView::relayoutAll() {
    qint64 row = 0;
    for (Line& l : lines_) {
        l.breaks.clear();
        l.lastRowCells = 0;
        l.wrapAfter = -1;
        l.cellsAtWrap = 0;
        l.firstRow = row;
        layoutLine(l, 0);
        row += l.rows();
    }
}

// Cached per UTF-16 unit: true when the font's advance is exactly cells × cellW_, which lets
// paintEvent draw such characters together in one run.
bool ReceiveView::fitsCells(QChar c, int cells) const {
    auto it = advanceFits_.find(c.unicode());
    if (it != advanceFits_.end()) return it->second;
    const bool fits = QFontMetrics(font()).horizontalAdvance(c) == cells * cellW_;
    advanceFits_.emplace(c.unicode(), fits);
    return fits;
}

// Whole rows below the top margin; at least 1.
int ReceiveView::visibleRows() const { return std::max(1, (viewport()->height() - kMargin) / lineH_); }

int ReceiveView::lineOfRow(qint64 row) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), row,
                               [](qint64 r, const Line& l) { return r < l.firstRow; });
    if (it == lines_.begin()) return 0;
    return static_cast<int>(it - lines_.begin()) - 1;
}

void ReceiveView::syncScrollBar() {
    syncing_ = true;
    QScrollBar* sb = verticalScrollBar();
    qint64 max = std::max<qint64>(0, totalRows() - visibleRows());
    // Capped at INT32_MAX because QScrollBar works in int.
    sb->setRange(0, static_cast<int>(std::min<qint64>(max, INT32_MAX)));
    sb->setPageStep(visibleRows());
    sb->setSingleStep(1);
    // While following, the bar jumps to its end; syncing_ keeps the valueChanged handler from
    // taking this as a user scroll.
    if (followEnd_) sb->setValue(sb->maximum());
    syncing_ = false;
}

void ReceiveView::refresh() {
    syncScrollBar();
    const qint64 top = verticalScrollBar()->value();
    const int full = visibleRows();
    const qint64 dy = top - paintedTop_;
    QWidget* vp = viewport();
    // dy is the number of rows scrolled since the last paint. It takes a full repaint when
    // everything is dirty, when the view moved back, or when a page or more went by.
    if (allDirty_ || dy < 0 || dy >= full) {
        vp->update();
    } else {
        if (dy > 0) {
            // Rows already drawn move up as pixels; Qt repaints what is exposed.
            vp->scroll(0, static_cast<int>(-dy * lineH_), QRect(0, kMargin, vp->width(), vp->height() - kMargin));
        }
        // New and changed rows, and the row that was cut at the bottom.
        const qint64 from = std::min(dirtyFrom_ - top, static_cast<qint64>(full) - dy - 1);
        if (from <= full) {
            // Dirty rows above the top clamp to repainting from the first visible row.
            const int y = kMargin + static_cast<int>(std::max<qint64>(0, from)) * lineH_;
            vp->update(0, y, vp->width(), vp->height() - y);
        }
    }
    paintedTop_ = top;
    // totalRows() means nothing is dirty until the next change.
    dirtyFrom_ = totalRows();
    allDirty_ = false;
    emit refreshed();
}

void ReceiveView::scheduleRefresh() {
    // A refresh already pending covers this change as well.
    if (refreshTimer_.isActive()) return;
    // A costly paint waits longer: painting keeps to a share of the time and
    // reading the link keeps priority.
    refreshTimer_.setInterval(std::clamp(lastPaintMs_ * kPaintShare, kRefreshMs, kMaxRefreshMs));
    refreshTimer_.start();
}

void ReceiveView::scrollToEnd() {
    setFollowEnd(true);
    scheduleRefresh();
}

void ReceiveView::scrollContentsBy(int, int) {
    // A user scroll repaints everything at the new place; paintedTop_ is updated so the next
    // refresh does not scroll pixels a second time.
    if (syncing_) return;  // the refresh that moved the bar paints
    markAllDirty();
    paintedTop_ = verticalScrollBar()->value();
    viewport()->update();
}

void ReceiveView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    int oldCols = cols_;
    updateMetrics();
    // Rewrapping is needed only when the column count changed; the view is redrawn and the
    // overlays moved in any case.
    if (cols_ != oldCols) relayoutAll();
    markAllDirty();
    refresh();
    placeOverlays();
}

void ReceiveView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // A new font changes cell and line sizes, so every line is wrapped again.
        updateMetrics();
        relayoutAll();
        markAllDirty();
        refresh();
    }
}

void ReceiveView::paintEvent(QPaintEvent* e) {
    QElapsedTimer cost;
    cost.start();
    QPainter p(viewport());
    const QRect area = e->rect();
    p.fillRect(area, background_);
    p.setFont(font());
    const Pos selA = std::min(anchor_, cursor_), selB = std::max(anchor_, cursor_);
    const bool sel = !(selA == selB);
    const QColor hlBg = palette().color(QPalette::Highlight);
    const QColor hlFg = palette().color(QPalette::HighlightedText);
    // Only the rows the paint event asks for.
    const qint64 top = verticalScrollBar()->value();
    // The rows of the asked area, counted from the top visible row.
    const int firstShown = std::max(0, (area.top() - kMargin) / lineH_);
    const int lastShown = std::max(0, (area.bottom() - kMargin) / lineH_);
    qint64 row = top + firstShown;
    const qint64 lastRow = std::min(totalRows(), top + lastShown + 1);
    // The starting line is found by binary search once; after that li only steps forward as rows
    // cross line starts.
    int li = lineOfRow(row);
    for (int y = kMargin + firstShown * lineH_; row < lastRow; ++row, y += lineH_) {
        while (li + 1 < static_cast<int>(lines_.size()) && lines_[static_cast<size_t>(li + 1)].firstRow <= row) ++li;
        const Line& l = lines_[static_cast<size_t>(li)];
        const int r = static_cast<int>(row - l.firstRow);
        const int from = rowStart(l, r), to = rowEnd(l, r);
        const QChar* s = l.text.constData();
        int x = kMargin;
        int runStart = -1, runX = 0;
        bool runSelected = false;
        // Draws the pending run of same-width characters as one string at the run's start.
        auto flush = [&](int end) {
            if (runStart < 0) return;
            p.setPen(runSelected ? hlFg : textColor_);
            p.drawText(runX, y + ascent_, QString(s + runStart, end - runStart));
            runStart = -1;
        };
        int cells = 0;
        for (int i = from; i < to; ++i) {
            const int w = cellsAt(s[i], cells);
            cells += w;
            // Inside the selection when selA ≤ position < selB.
            const bool inSel = sel && !(Pos{li, i} < selA) && Pos{li, i} < selB;
            if (inSel && w > 0) p.fillRect(x, y, w * cellW_, lineH_, hlBg);
            const ushort u = s[i].unicode();
            // Control characters, DEL and low surrogates take their cells but draw nothing; a low
            // surrogate is drawn with its high one.
            const bool visible = u >= 0x20 && u != 0x7F && !(u >= 0xDC00 && u <= 0xDFFF);
            if (!visible) {
                flush(i);
                x += w * cellW_;
                continue;
            }
            // A high surrogate whose pair lies in the same row is drawn as one two-unit character
            // centred in its cells.
            const bool surrogate = u >= 0xD800 && u <= 0xDBFF && i + 1 < to;
            // Characters whose advance differs from their cells are drawn one by one, centred, so
            // the columns stay aligned.
            if (!surrogate && fitsCells(s[i], w)) {
                // Characters as wide as their cells are drawn together.
                if (runStart >= 0 && runSelected != inSel) flush(i);
                if (runStart < 0) {
                    runStart = i;
                    runX = x;
                    runSelected = inSel;
                }
            } else {
                flush(i);
                p.setPen(inSel ? hlFg : textColor_);
                p.drawText(QRect(x, y, std::max(1, w) * cellW_, lineH_), Qt::AlignCenter | Qt::TextSingleLine,
                           QString(s + i, surrogate ? 2 : 1));
            }
            x += w * cellW_;
        }
        flush(to);
        // A selected line break shows as one selected cell.
        if (sel && r == l.rows() - 1 && li < selB.line && !(Pos{li, to} < selA))
            p.fillRect(x, y, cellW_, lineH_, hlBg);
    }
    // Read by scheduleRefresh to space out later refreshes.
    lastPaintMs_ = static_cast<int>(cost.elapsed());
}

// Gives the nearest character boundary: the left half of a character gives its own offset, the
// right half the next one, and beyond the row's end the row's end. A point above the viewport maps
// to the row above the top, for drag-scrolling.
ReceiveView::Pos ReceiveView::posAt(const QPoint& pt) const {
    qint64 row = verticalScrollBar()->value() + std::max(0, (pt.y() - kMargin)) / lineH_;
    if (pt.y() < 0) row = std::max<qint64>(0, verticalScrollBar()->value() - 1);
    // A row always exists, so totalRows()-1 is at least 0.
    row = std::min(row, totalRows() - 1);
    Pos pos;
    pos.line = lineOfRow(row);
    const Line& l = lines_[static_cast<size_t>(pos.line)];
    const int r = static_cast<int>(row - l.firstRow);
    const int from = rowStart(l, r), to = rowEnd(l, r);
    int x = kMargin;
    pos.offset = to;
    int cells = 0;
    for (int i = from; i < to; ++i) {
        const int c = cellsAt(l.text[i], cells);
        cells += c;
        const int w = c * cellW_;
        if (pt.x() < x + w / 2) {
            pos.offset = i;
            break;
        }
        x += w;
    }
    return pos;
}

void ReceiveView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    Pos p = posAt(e->position().toPoint());
    // Shift+click keeps the old anchor and extends the selection to the click.
    if (!(e->modifiers() & Qt::ShiftModifier)) anchor_ = p;
    cursor_ = p;
    selecting_ = true;
    viewport()->update();
}

void ReceiveView::mouseMoveEvent(QMouseEvent* e) {
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
    QPoint pt = e->position().toPoint();
    QScrollBar* sb = verticalScrollBar();
    // A drag above or below the viewport scrolls one row per move event.
    if (pt.y() < 0) sb->setValue(sb->value() - 1);
    else if (pt.y() > viewport()->height()) sb->setValue(sb->value() + 1);
    cursor_ = posAt(pt);
    viewport()->update();
}

void ReceiveView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Selects the run of non-blank characters under the mouse.
    Pos p = posAt(e->position().toPoint());
    const QString& t = lines_[static_cast<size_t>(p.line)].text;
    int a = p.offset, b = p.offset;
    while (a > 0 && !t[a - 1].isSpace()) --a;
    while (b < t.size() && !t[b].isSpace()) ++b;
    anchor_ = {p.line, a};
    cursor_ = {p.line, b};
    viewport()->update();
}

std::unique_ptr<QMenu> ReceiveView::contextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [&](const char* en, const char* cn, const QKeySequence& keys, auto action) {
        QAction* a = menu->addAction(QString::fromUtf8(Pick(english_, en, cn)));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    // Copy items are disabled without a selection.
    add("&Copy", "复制(&C)", QKeySequence::Copy, [this] { copy(); })->setEnabled(hasSelection());
    add("Copy as &HEX", "复制为HEX(&H)", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this] { copyHex(); })
        ->setEnabled(hasSelection());
    add("Select &All", "全选(&A)", QKeySequence::SelectAll, [this] { selectAll(); });
    menu->addSeparator();
    add("C&lear Window", "清除窗口(&L)", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), [this] { emit clearRequested(); });
    add("&Find...", "查找(&F)...", QKeySequence::Find, [this] { openFind(); });
    return menu;
}

// The menu is deleted when exec returns, as its unique_ptr goes out of scope.
void ReceiveView::contextMenuEvent(QContextMenuEvent* e) { contextMenu()->exec(e->globalPos()); }

QString ReceiveView::selectedHex() const {
    if (!hasSelection()) return QString();
    // hexOfSelection, when set, decides how the selected text becomes HEX.
    if (hexOfSelection) return hexOfSelection(selectedText());
    // Alone, the view's text is GBK.
    return GbkToQ(BytesToHexText(QToGbk(selectedText()))).trimmed();
}

void ReceiveView::copyHex() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedHex());
}

void ReceiveView::openFind() {
    findBar_->show();
    placeOverlays();
    findBar_->raise();
    // A selection on one line fills in the search text.
    if (hasSelection() && !selectedText().contains(QLatin1Char('\n'))) findText_->setText(selectedText());
    findText_->selectAll();
    findText_->setFocus();
}

void ReceiveView::showFindResult(int n, int m) {
    // Kept so that setEnglish can retranslate a shown "Not found": m < 0 clears the bar, m == 0
    // marks no match, and otherwise it shows "n / m".
    findFound_ = m;
    if (m < 0) {
        findCount_->clear();
        findText_->setStyleSheet(QString());
    } else if (m == 0) {
        findCount_->setText(QString::fromUtf8(Pick(english_, "Not found", "未找到")));
        findText_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffc8c8; }"));
    } else {
        findCount_->setText(QStringLiteral("%1 / %2").arg(n).arg(m));
        findText_->setStyleSheet(QString());
    }
}

bool ReceiveView::findNext(const QString& typed, bool older) {
    QString what = typed;
    // Example: "4142 4" loses its spaces to "41424" and becomes "41 42"; an odd last digit is
    // dropped.
    if (hexShown_) {
        // Bytes as the HEX display shows them: "41 42 " whatever was typed.
        QString digits = what;
        digits.remove(QLatin1Char(' '));
        what.clear();
        for (int i = 0; i + 1 < digits.size(); i += 2) what += digits.mid(i, 2).toUpper() + QLatin1Char(' ');
        what = what.trimmed();
    }
    if (what.isEmpty()) {
        showFindResult(-1, -1);
        return false;
    }
    // Searched line by line: the window's text never holds a match across
    // a line break that the user could have meant. Every match is listed so
    // that the bar can say which one of how many is shown.
    std::vector<Pos> matches;
    for (int li = 0; li < static_cast<int>(lines_.size()); ++li) {
        const QString& t = lines_[static_cast<size_t>(li)].text;
        // The next search starts one past the last match, so overlapping matches all count.
        for (qsizetype at = t.indexOf(what, 0, Qt::CaseInsensitive); at >= 0;
             at = t.indexOf(what, at + 1, Qt::CaseInsensitive))
            matches.push_back({li, static_cast<int>(at)});
    }
    if (matches.empty()) {
        showFindResult(0, 0);
        return false;
    }
    // Without a selection the search starts at the newest data.
    const Pos from = hasSelection() ? std::min(anchor_, cursor_) : Pos{static_cast<int>(lines_.size()), 0};
    size_t k;
    if (older) {
        // Matches are in text order; older takes the last one before the selection start, newer
        // the first one after it, and both wrap around.
        const auto it = std::lower_bound(matches.begin(), matches.end(), from);
        k = it == matches.begin() ? matches.size() - 1 : static_cast<size_t>(it - matches.begin()) - 1;
    } else {
        const auto it = std::upper_bound(matches.begin(), matches.end(), from);
        k = it == matches.end() ? 0 : static_cast<size_t>(it - matches.begin());
    }
    const Pos at = matches[k];
    anchor_ = at;
    cursor_ = {at.line, static_cast<int>(at.offset + what.size())};
    // Brought into view, a few rows from the top.
    const Line& l = lines_[static_cast<size_t>(at.line)];
    // The match's row is firstRow plus the breaks at or before its offset.
    qint64 row = l.firstRow;
    for (int b : l.breaks)
        if (b <= at.offset) ++row;
    // Following stops so that new data does not scroll the match out of view; the match lands
    // three rows below the top.
    setFollowEnd(false);
    verticalScrollBar()->setValue(static_cast<int>(std::max<qint64>(0, row - 3)));
    viewport()->update();
    showFindResult(static_cast<int>(k + 1), static_cast<int>(matches.size()));
    return true;
}

void ReceiveView::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    QScrollBar* sb = verticalScrollBar();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Checked before plain Ctrl+C so the shifted key copies HEX. Ctrl+C with no selection falls
    // through to onKey.
    if (ctrl && shift && e->key() == Qt::Key_C) {
        copyHex();
        return;
    }
    if (ctrl && (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert) && hasSelection()) {
        copy();
        return;
    }
    if (ctrl && e->key() == Qt::Key_A) {
        selectAll();
        return;
    }
    if (e->matches(QKeySequence::Find)) {
        openFind();
        return;
    }
    if (ctrl && (e->modifiers() & Qt::ShiftModifier) && e->key() == Qt::Key_L) {
        emit clearRequested();
        return;
    }
    // Escape closes the find bar only while it is shown; otherwise it goes on to onKey.
    if (e->key() == Qt::Key_Escape && !findBar_->isHidden()) {
        findBar_->hide();
        return;
    }
    switch (e->key()) {
        case Qt::Key_PageUp: sb->triggerAction(QAbstractSlider::SliderPageStepSub); return;
        case Qt::Key_PageDown: sb->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
        // Home and End without Ctrl fall through to onKey.
        case Qt::Key_Home: if (ctrl) { sb->setValue(0); return; } break;
        case Qt::Key_End: if (ctrl) { scrollToEnd(); return; } break;
        default: break;
    }
    // Every key not taken above goes to onKey when it is set.
    if (onKey) onKey(e);
}
