// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real dialogs and message boxes, on Qt's widgets.
#include "base/services.h"

class QWidget;

// Implements the Dialogs interface with Qt's modal widgets, every one shown over parent_.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    // Only dialogs opened after this call use the new parent.
    void setParent(QWidget* parent) { parent_ = parent; }
    void message(const std::string& text) override;
    bool inputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    void chooseFont(QFont& font, QColor& color) override;
    bool chooseColor(QColor& color) override;
    bool serialSetup(SerialSettings& settings, const std::vector<std::string>& ports) override;
    bool decodeSetup(DecodeSettings& settings, bool english) override;
    bool openFile(QString& path) override;
    bool saveFile(QString& path) override;

private:
    // Not owned here; may be null, and the boxes are then shown without a parent.
    QWidget* parent_;
};
