// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answer rules: "应答规则" edits them, "自动应答" turns them on. Received
// bytes of every link are matched; an answer is sent through the one send
// path after its delay, and said in the window.
#include <QObject>
#include <string>
#include <vector>

#include "base/textencoding.h"
#include "tx/answerrules.h"

class QAction;
class QCheckBox;
class QString;
class QWidget;
class Clock;
class Console;
class ExtraSettings;

class AnswerRoom : public QObject {
    Q_OBJECT
signals:
    // Rule `rule` (from 1) is about to send its answer.
    void answering(int rule);

public:
    struct Controls {
        QAction* AnswerRules;  // "应答规则"
        QCheckBox* RulesOn;    // "自动应答"
    };
    class Host {
    public:
        virtual ~Host() = default;
        // Sends the text as written, through the send box's path (escapes
        // or HEX, counted, echoed) but without its CR LF and check code
        // options; false when nothing was sent.
        virtual bool sendAsWritten(const QString& text, bool hex) = 0;
        // Where the editor opens.
        virtual QWidget* dialogParent() = 0;
        // The link is open (or connected): an answer due after the user
        // closed it is dropped, it does not open the port again.
        virtual bool linkUp() const = 0;
    };
    AnswerRoom(const Controls& controls, Host& host, Console& console, Clock& clock, ExtraSettings& extra,
               QObject* parent = nullptr);

    void AnswerRulesClick();
    void RulesOnClick();
    // The stored rules and their switch (from the extra file).
    void load();
    // Received bytes of any link.
    void received(const std::string& bytes);
    // How the rules' texts become bytes.
    void setEncoding(TextEncoding encoding);

    const std::vector<AnswerRule>& rules() const { return Rules; }
    // Replaces the rules and stores them.
    void setRules(const std::vector<AnswerRule>& rules);

private:
    void arm();
    void answer(size_t rule, int generation);

    Controls c_;
    Host& host_;
    Console& console_;
    Clock& clock_;
    ExtraSettings& extra_;
    std::vector<AnswerRule> Rules;
    std::vector<size_t> armed_;  // matcher index -> index in Rules
    AnswerMatcher matcher_;
    std::vector<std::string> skipped_;  // stored lines that are no rule, kept as written
    TextEncoding Encoding = TextEncoding::Gbk;
    int generation_ = 0;  // answers waiting for their delay belong to one arming
};
