// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receive window: a read-only text view built for endless streams.
//
// Appending costs time in proportion to the appended text, whatever the
// length of the window or of its last line: lines are wrapped once, as they
// grow, on a grid of character cells (ASCII one cell, every other character
// two, as GBK text is laid out; a TAB reaches the next multiple of 8). Rows
// break after a blank, as a word-wrapping edit does; only a word longer than
// a row is cut.
//
// Painting costs the same whatever the data rate: refreshes are batched on a
// timer paced by what the last paint cost (at most one a frame, painting at
// most about a fifth of the time), rows already drawn are moved as pixels
// when the view follows the end, and only new or changed rows are painted. The view follows the end while its scroll bar
// is at the bottom. Text arrives as GBK bytes and is decoded here.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QToolButton;
class QWidget;

class ReceiveView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ plainText)
public:
    explicit ReceiveView(QWidget* parent = nullptr);

    // Appends GBK bytes at the very end (any selection is left alone).
    void appendGbk(const std::string& bytes) { appendGbk(bytes.data(), bytes.size()); }
    void appendGbk(const char* data, size_t n);
    void appendText(const QString& text);
    // Replaces the whole text.
    void setGbkText(const std::string& bytes);
    void clear();
    // Removes the last character (a line break joins two lines), as a
    // backspace typed at the end does.
    void removeLastChar();

    // The whole text, lines joined by '\n' (a CR LF pair is one line break).
    QString plainText() const;
    // One entry per row as displayed: a wrapped line gives several rows.
    std::vector<QString> displayedLines() const;
    int lineCount() const { return static_cast<int>(lines_.size()); }
    qint64 rowCount() const { return totalRows(); }
    int columns() const { return cols_; }
    // Where the character at `offset` of line `line` is shown: x is its
    // first cell within its row, y the row within the line.
    QPoint cellPosition(int line, int offset) const;

    bool hasSelection() const;
    QString selectedText() const;
    void selectAll();
    void copy() const;

    void setBackgroundColor(const QColor& c);
    QColor backgroundColor() const { return background_; }
    void setTextColor(const QColor& c);
    QColor textColor() const { return textColor_; }
    // The view's own texts (its context menu, find bar and sign) in English
    // or Chinese.
    void setEnglish(bool english);
    // Text shown as HEX: find looks for the bytes typed ("41 42", "4142").
    void setHexShown(bool hex) { hexShown_ = hex; }

    // The most characters the view holds: past it the oldest lines (or the
    // front of one endless line) are dropped, down to three quarters.
    void setMaxChars(qsizetype n) { maxChars_ = std::max<qsizetype>(n, 1024); }
    qsizetype maxChars() const { return maxChars_; }
    qsizetype charCount() const { return totalChars_; }

    // Scrolls so that the last row is visible and follows the end again.
    void scrollToEnd();
    bool followsEnd() const { return followEnd_; }
    // Data arrived below while the view was scrolled back (its sign shows).
    bool newDataBelow() const;

    // The find bar: opens it (Ctrl+F), finds the match before (older) or
    // after (newer) the selection, or from the end without one, and selects
    // it; false when there is none. The bar says "n / m" or that nothing
    // was found.
    void openFind();
    bool findNext(const QString& what, bool older);
    // The bytes behind the selection as HEX ("41 42 D6 D0"): what
    // hexOfSelection makes of the selected text, else its GBK bytes.
    QString selectedHex() const;
    void copyHex() const;
    std::function<QString(const QString& selected)> hexOfSelection;
    // The context menu: copy, copy as HEX, select all, clear window, find.
    std::unique_ptr<QMenu> contextMenu();

    // Key presses that the view does not use itself (terminal keys).
    std::function<void(QKeyEvent*)> onKey;

signals:
    // What was appended or scrolled to has been brought to the screen.
    void refreshed();
    // "Clear window" in the context menu.
    void clearRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        QString text;
        std::vector<int> breaks;  // offsets where the 2nd, 3rd, ... row start
        qint64 firstRow = 0;
        int lastRowCells = 0;     // cells used by the last row
        int wrapAfter = -1;       // in the last row: offset after its last blank
        int cellsAtWrap = 0;      // cells of the last row up to wrapAfter
        int rows() const { return static_cast<int>(breaks.size()) + 1; }
    };
    struct Pos {
        int line = 0;
        int offset = 0;
        bool operator<(const Pos& o) const { return line < o.line || (line == o.line && offset < o.offset); }
        bool operator==(const Pos& o) const { return line == o.line && offset == o.offset; }
    };

    static constexpr int kTabCells = 8;
    // Cells of c when `before` cells of its row are taken.
    static int cellsAt(QChar c, int before) {
        return c == QLatin1Char('\t') ? kTabCells - before % kTabCells : cellsOf(c);
    }
    static int cellsOf(QChar c) {
        const ushort u = c.unicode();
        if (u < 0x80) return u == '\r' ? 0 : 1;
        if (u >= 0xDC00 && u <= 0xDFFF) return 0;  // low surrogate: its pair holds the cells
        // Every non-ASCII character of GBK text is a double-byte, full-width one.
        return 2;
    }
    bool fitsCells(QChar c, int cells) const;
    void appendToLastLine(const QChar* s, int n);
    void layoutLine(Line& line, int from) const;
    void relayoutAll();
    void dropOldest();
    void updateMetrics();
    qint64 totalRows() const { return lines_.back().firstRow + lines_.back().rows(); }
    int visibleRows() const;
    int lineOfRow(qint64 row) const;
    int rowStart(const Line& l, int r) const { return r == 0 ? 0 : l.breaks[static_cast<size_t>(r - 1)]; }
    int rowEnd(const Line& l, int r) const {
        return r + 1 < l.rows() ? l.breaks[static_cast<size_t>(r)] : static_cast<int>(l.text.size());
    }
    Pos posAt(const QPoint& p) const;
    void scheduleRefresh();
    void refresh();
    void syncScrollBar();
    // Rows from `row` on have changed since the last refresh.
    void markDirtyFrom(qint64 row) { dirtyFrom_ = std::min(dirtyFrom_, row); }
    void markAllDirty() { allDirty_ = true; }

    std::vector<Line> lines_;
    int cols_ = 80;
    int cellW_ = 7;
    int lineH_ = 14;
    int ascent_ = 11;
    // Per character: its advance in the font equals its cells, so it can be
    // drawn within a run instead of on its own.
    mutable std::unordered_map<ushort, bool> advanceFits_;
    QColor background_ = Qt::white;
    QColor textColor_ = Qt::black;
    bool english_ = false;
    bool hexShown_ = false;
    bool followEnd_ = true;
    QToolButton* newBelow_ = nullptr;  // the sign of data arrived below
    QWidget* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QLabel* findCount_ = nullptr;
    int findFound_ = -1;  // matches at the last search; -1 before one
    // n of m found; m == 0 nothing found; m < 0 no search yet.
    void showFindResult(int n, int m);
    void placeOverlays();
    void setFollowEnd(bool follow);
    bool syncing_ = false;
    QTimer refreshTimer_;
    // What the screen shows: the top row at the last refresh, the first row
    // changed since, or everything.
    qint64 paintedTop_ = 0;
    qint64 dirtyFrom_ = 0;
    bool allDirty_ = true;
    int lastPaintMs_ = 0;
    qsizetype totalChars_ = 0;     // of every line, a line break counting one
    qsizetype maxChars_ = 16 << 20;
    Pos anchor_, cursor_;
    bool selecting_ = false;
    static constexpr int kMargin = 2;
    static constexpr int kRefreshMs = 16;     // one frame at 60 Hz
    static constexpr int kMaxRefreshMs = 250;
    static constexpr int kPaintShare = 5;     // wait this many times the paint's cost
};
