// SPDX-License-Identifier: GPL-3.0-or-later
#include "tx/answerroom.h"

#include <QAction>
#include <QCheckBox>
#include <QTimer>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "settings/extrasettings.h"
#include "tx/sendencoder.h"
#include "ui/rulesdialog.h"

AnswerRoom::AnswerRoom(const Controls& controls, Host& host, Console& console, Clock& clock, ExtraSettings& extra,
                       QObject* parent)
    : QObject(parent), c_(controls), host_(host), console_(console), clock_(clock), extra_(extra) {
    connect(c_.AnswerRules, &QAction::triggered, this, Guarded([this] { AnswerRulesClick(); }));
    connect(c_.RulesOn, &QCheckBox::toggled, this, Guarded([this] { RulesOnClick(); }));
}

// Each numbered "Rule" line of the extra file is parsed, and its number n appears in the console
// report. A line that fails to parse, or that would be rule 1001 or later, is kept verbatim in
// skipped_ instead of being dropped.
void AnswerRoom::load() {
    std::vector<AnswerRule> rules;
    skipped_.clear();
    for (const auto& [n, line] : extra_.file().numbered("Rule")) {
        std::string why;
        std::optional<AnswerRule> r = ParseAnswerRule(line, why, IsEnglish);
        // The limit is checked only after a successful parse, so a valid line past kMaxRules gets
        // its reason replaced and goes to skipped_ like a broken one.
        if (r && rules.size() >= AnswerMatcher::kMaxRules) {
            r.reset();
            why = IsEnglish ? "more than 1000 rules" : "规则超过1000条";
        }
        if (r) {
            rules.push_back(std::move(*r));
        } else {
            // Kept in the file as it is until the user changes it.
            skipped_.push_back(line);
            console_.print((IsEnglish ? "\r\nvelto-extra.ini: Rule" + std::to_string(n) + " skipped: "
                                      : G("\r\nvelto-extra.ini: 规则Rule") + std::to_string(n) + G(" 已跳过: ")) +
                           G(why.c_str()) + "\r\n");
        }
    }
    Rules = std::move(rules);
    // The blocker keeps setChecked from emitting toggled, which would run RulesOnClick and write
    // the flag straight back; arm() is called explicitly below instead.
    const QSignalBlocker quiet(c_.RulesOn);
    c_.RulesOn->setChecked(extra_.flag("RulesOn", false));
    arm();
}

void AnswerRoom::AnswerRulesClick() {
    // The editor starts from the current rules and switch state, and open() returns at once. Only
    // the accepted signal changes the rules, so a cancelled edit leaves Rules and the file as they
    // were.
    auto* dialog = new RulesDialog(Rules, IsEnglish, c_.RulesOn->isChecked(), host_.dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, Guarded([this, dialog] { setRules(dialog->rules()); }));
    dialog->open();
}

void AnswerRoom::setRules(const std::vector<AnswerRule>& rules) {
    // The stored lines are rebuilt from scratch: the formatted rules in order, then the skipped
    // lines after them. For example, 3 rules and 1 unparsable line are written as four numbered
    // lines, with the unparsable one last.
    Rules = rules;
    std::vector<std::string> lines;
    for (const AnswerRule& r : Rules) lines.push_back(FormatAnswerRule(r));
    // Rules skipped at start (a typo in the file) stay as they were written.
    lines.insert(lines.end(), skipped_.begin(), skipped_.end());
    extra_.setNumbered("Rule", lines);
    arm();
}

void AnswerRoom::RulesOnClick() {
    // The switch is persisted first, then re-arming empties or refills the matcher.
    extra_.setFlag("RulesOn", c_.RulesOn->isChecked());
    arm();
}

void AnswerRoom::setEncoding(TextEncoding encoding) {
    // Text patterns become bytes through Encoding, so a new encoding needs the automaton rebuilt.
    Encoding = encoding;
    arm();
}

// Re-arming resets the matcher's once-done flags, rate history and pauses. This is why turning the
// checkbox off and on again resumes a paused rule.
void AnswerRoom::arm() {
    // Answers still waiting for their delay belong to the rules as they were.
    ++generation_;
    armed_.clear();
    std::vector<AnswerMatcher::Rule> active;
    // With the switch off, active and armed_ stay empty, and received() returns before touching
    // the matcher.
    if (c_.RulesOn->isChecked()) {
        for (size_t i = 0; i < Rules.size(); ++i) {
            const AnswerRule& r = Rules[i];
            if (!r.enabled) continue;
            // The pattern text is encoded with the current encoding before PatternBytes decodes
            // its escapes or HEX. armed_ records the position in Rules, e.g. enabled flags [N,Y,Y]
            // give armed_ = {1,2}.
            active.push_back({PatternBytes(r.patternHex, EncodeText(QString::fromUtf8(r.pattern.c_str()), Encoding)), r.once});
            armed_.push_back(i);
        }
    }
    matcher_.setRules(std::move(active));
}

void AnswerRoom::received(const std::string& bytes) {
    if (armed_.empty()) return;
    std::vector<size_t> paused;
    const std::vector<size_t> fired = matcher_.feed(bytes, clock_.tickCount(), &paused);
    // Paused indices are matcher indices, so they go through armed_ and are shown counted from 1.
    for (size_t p : paused) {
        const std::string n = std::to_string(armed_[p] + 1);
        console_.print(IsEnglish ? "\r\nAnswer rule " + n + " matched more than " +
                                       std::to_string(AnswerMatcher::kMaxPerSecond) +
                                       " times in a second and is paused; turn \"Auto answer\" off and on to go on.\r\n"
                                 : G("\r\n应答规则") + n + G(" 一秒内匹配超过") +
                                       std::to_string(AnswerMatcher::kMaxPerSecond) +
                                       G("次, 已暂停; 关闭再打开\"自动应答\"即可继续.\r\n"));
    }
    // Each match gets its own timer, so two matches in one chunk send two answers. The delay is
    // clamped to the parser's 9999999 ms limit, and the captured generation lets a later arm()
    // void the timer.
    for (size_t f : fired) {
        const size_t rule = armed_[f];
        const int generation = generation_;
        QTimer::singleShot(static_cast<int>(std::min<uint32_t>(Rules[rule].delayMs, 9999999)), this,
                           Guarded([this, rule, generation] { answer(rule, generation); }));
    }
}

void AnswerRoom::answer(size_t rule, int generation) {
    // An answer is dropped if the rules were re-armed, the index no longer exists, or the link is
    // down.
    if (generation != generation_ || rule >= Rules.size() || !host_.linkUp()) return;
    const AnswerRule& r = Rules[rule];
    const QString text = QString::fromUtf8(r.response.c_str());
    console_.print((IsEnglish ? "\r\n[Answer rule " : G("\r\n[应答规则")) + std::to_string(rule + 1) + "]");
    // The bytes as they go out, so that the link giving them back is no match.
    const std::string bytes = r.responseHex ? ParseHexText(EncodeText(text, Encoding))
                                            : DecodeEscapes(EncodeText(text, Encoding));
    matcher_.expectEcho(bytes, clock_.tickCount());
    // The signal carries the 1-based rule number. sendAsWritten's result is not checked, so the
    // echo stays expected even if nothing was sent.
    emit answering(static_cast<int>(rule + 1));
    host_.sendAsWritten(text, r.responseHex);
}
