// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small widgets the main window is built from.
#include <QColor>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

// A status bar of five panels with fixed widths and one background colour.
class StatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);
    void setPanelText(int i, const QString& text);
    QString panelText(int i) const;
    void setPanelWidth(int i, int width);
    int panelWidth(int i) const;
    void setBackground(const QColor& c);
    QColor background() const { return background_; }
    std::function<void()> onClick;
    // Room for every panel but the link's line, which takes what is left.
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutPanels();
    static constexpr int kFlexiblePanel = 3;  // the link's line
    int neededWidth(int i, const QString& text) const;
    // The sixth (the script socket's) takes no room while it has no text.
    static constexpr int kOptionalPanel = 5;
    std::array<QLabel*, 6> panels_{};
    std::array<int, 6> widths_{};
    QColor background_;
};

// The connection lamp: lit (red) while the port is open.
class ComLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit)
public:
    explicit ComLed(QWidget* parent = nullptr);
    void setLit(bool on);
    bool isLit() const { return lit_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool lit_ = false;
};

// A 3-pixel vertical bar that resizes the widget to its right by dragging.
class VSplitter : public QWidget {
    Q_OBJECT
public:
    VSplitter(QWidget* target, QWidget* parent = nullptr);
    std::function<void()> onMoved;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QWidget* target_;
    int pressX_ = 0, pressWidth_ = 0;
    bool dragging_ = false;
};

// An option that changes what is sent or shown stands out in this colour.
extern const QColor kOptionYellow;
// Sets a widget's background (window, base and button roles); nothing when
// it is already that colour (the tick asks ten times a second).
void SetWidgetBackground(QWidget* w, const QColor& c);
