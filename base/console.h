// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receive window as the rooms that print into it see it.
#include <functional>
#include <string>

class Console {
public:
    virtual ~Console() = default;
    // Appends GBK text and shows the end.
    virtual void print(const std::string& text) = 0;
    // Appends data (received bytes, a file's preview) as text in the
    // encoding chosen for data (GBK unless UTF-8 is chosen).
    virtual void printData(const std::string& bytes) { print(bytes); }
    // Empties the window.
    virtual void clear() = 0;
    // Replaces the window's text.
    virtual void setText(const std::string& text) = 0;
    // Gives the window the keyboard.
    virtual void focus() = 0;
    // Paints what was printed now: a long step follows.
    virtual void showNow() = 0;
    // The lines as the window shows them, GBK, each ending in CR LF.
    virtual std::string shownText() const = 0;
};

class QKeyEvent;

// The receive window as the terminal uses it: keys typed into it, and the
// edits a terminal makes there.
class TerminalScreen : public Console {
public:
    // Every key typed into the window goes to handler (which decides
    // what is shown).
    virtual void onKey(std::function<void(QKeyEvent*)> handler) = 0;
    virtual void removeLastChar() = 0;
    virtual void copySelection() = 0;
    virtual void selectAll() = 0;
};
