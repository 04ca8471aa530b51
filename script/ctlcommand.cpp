// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/ctlcommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>
#include <map>
#include <set>

#include "base/hextext.h"
#include "link/serialsettings.h"

namespace {
// Upper bound for "baud" in open and set; 50000000 still fits the int32_t the command stores.
constexpr int64_t kMaxBaud = 50000000;  // as the command line takes

// Ties a command name to its kind and to the only fields it may carry besides "cmd". ParseCtlLine
// refuses any other key before it reads a value.
struct Rule {
    CtlCommand::Kind kind;
    std::set<std::string> fields;  // besides "cmd"
};

// The table is built on the first call and shared after that. Names are looked up exactly, so
// "open" is a command and "Open" is not.
const std::map<std::string, Rule>& Commands() {
    static const std::map<std::string, Rule> table = {
        {"status", {CtlCommand::Status, {}}},
        {"open", {CtlCommand::Open, {"port", "baud"}}},
        {"close", {CtlCommand::Close, {}}},
        {"set", {CtlCommand::Set, {"baud", "parity", "dtr", "rts"}}},
        {"send", {CtlCommand::Send, {"text", "hex", "crlf", "check", "first"}}},
        {"wait", {CtlCommand::Wait, {"text", "hex", "timeout_ms"}}},
        {"mark", {CtlCommand::Mark, {"text"}}},
        {"clear", {CtlCommand::Clear, {}}},
        {"flash", {CtlCommand::Flash, {"file", "verify"}}},
    };
    return table;
}

// The check codes by the texts of the send panel's list, in its order.
const char* const kCheckNames[] = {"None", "ModbusCRC16", "CCITT-CRC16", "CRC32", "0-ADD", "ADD", "XOR"};

// Compares without regard to case through QString, so "modbuscrc16" matches "ModbusCRC16" in the
// check list.
bool SameLetters(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Typed readers of one JSON object. On a wrong type each writes the reason into the caller's why
// and returns false. It holds references, so it must not outlive the object or the string it was
// given.
class Fields {
public:
    Fields(const QJsonObject& o, std::string& why) : o_(o), why_(why) {}
    bool has(const char* name) const { return o_.contains(QLatin1String(name)); }
    // A missing field reads as undefined rather than a string, so it fails here too. Callers test
    // has() first when a field is optional.
    bool text(const char* name, std::string& out) {
        const QJsonValue v = o_.value(QLatin1String(name));
        if (!v.isString()) return wrong(name, "a string");
        out = v.toString().toStdString();
        return true;
    }
    bool flag(const char* name, bool& out) {
        const QJsonValue v = o_.value(QLatin1String(name));
        if (!v.isBool()) return wrong(name, "true or false");
        out = v.toBool();
        return true;
    }
    // Takes only a JSON number that is whole and inside lo..hi, both ends included. For baud, 9600
    // passes, while 9600.5, "9600" and 0 fail with the range named in the reason.
    bool number(const char* name, int64_t lo, int64_t hi, int64_t& out) {
        const QJsonValue v = o_.value(QLatin1String(name));
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < static_cast<double>(lo) || d > static_cast<double>(hi))
            return wrong(name, ("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str());
        out = static_cast<int64_t>(d);
        return true;
    }

private:
    bool wrong(const char* name, const char* what) {
        why_ = std::string("\"") + name + "\" must be " + what;
        return false;
    }
    const QJsonObject& o_;
    std::string& why_;
};

// "text" or "hex", exactly one of them; HEX must be HEX.
bool TextOrHex(Fields& f, CtlCommand& c, std::string& why) {
    const bool text = f.has("text"), hex = f.has("hex");
    if (text == hex) {
        why = "give either \"text\" or \"hex\"";
        return false;
    }
    c.hex = hex;
    if (!f.text(hex ? "hex" : "text", c.text)) return false;
    if (hex && !IsValidHexText(c.text)) {
        why = "\"hex\" is not HEX (pairs of digits 0-9 A-F, spaces between)";
        return false;
    }
    return true;
}
}  // namespace

// Checks run from the outside in: JSON syntax, a single object, a string "cmd", a known command,
// no foreign keys, then each field's type and range. The first failure sets why and returns false;
// out is written only when every check passes.
bool ParseCtlLine(const std::string& line, CtlCommand& out, std::string& why) {
    std::string body = line;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset tells the script where parsing stopped, counted after any CR has been
        // removed.
        why = "not JSON: " + error.errorString().toStdString() + " at character " + std::to_string(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        why = "a line must be one JSON object";
        return false;
    }
    const QJsonObject o = doc.object();
    if (!o.value(QLatin1String("cmd")).isString()) {
        why = "\"cmd\" must name a command";
        return false;
    }
    const std::string name = o.value(QLatin1String("cmd")).toString().toStdString();
    const auto rule = Commands().find(name);
    if (rule == Commands().end()) {
        why = "unknown command \"" + name + "\"";
        return false;
    }
    // Foreign keys are refused, so {"cmd":"open","bud":9600} fails with "open" takes no field
    // "bud" instead of opening at the default rate.
    for (const QString& key : o.keys()) {
        const std::string k = key.toStdString();
        if (k != "cmd" && !rule->second.fields.count(k)) {
            why = "\"" + name + "\" takes no field \"" + k + "\"";
            return false;
        }
    }
    CtlCommand c;
    c.kind = rule->second.kind;
    Fields f(o, why);
    int64_t n = 0;
    switch (c.kind) {
        case CtlCommand::Open:
            if (f.has("port") && !f.text("port", c.port)) return false;
            if (f.has("baud")) {
                if (!f.number("baud", 1, kMaxBaud, n)) return false;
                c.baud = static_cast<int32_t>(n);
            }
            break;
        case CtlCommand::Set:
            // A set that carries only "cmd" would change nothing, so at least one of its four
            // fields is required.
            if (!f.has("baud") && !f.has("parity") && !f.has("dtr") && !f.has("rts")) {
                why = "\"set\" needs \"baud\", \"parity\", \"dtr\" or \"rts\"";
                return false;
            }
            if (f.has("baud")) {
                if (!f.number("baud", 1, kMaxBaud, n)) return false;
                c.baud = static_cast<int32_t>(n);
            }
            if (f.has("parity")) {
                std::string p;
                if (!f.text("parity", p)) return false;
                // A match stores the list index. With no match parity stays empty, and the next
                // test reports it.
                for (size_t i = 0; i < ParityText.size(); ++i)
                    if (SameLetters(p, ParityText[i])) c.parity = static_cast<int>(i);
                if (!c.parity) {
                    why = "\"parity\" must be none, odd, even, mark or space";
                    return false;
                }
            }
            // The two names differ in their first letter, and that letter picks which field to
            // fill.
            for (const char* line : {"dtr", "rts"}) {
                if (!f.has(line)) continue;
                bool on = false;
                if (!f.flag(line, on)) return false;
                (line[0] == 'd' ? c.dtr : c.rts) = on;
            }
            break;
        case CtlCommand::Send:
            if (!TextOrHex(f, c, why)) return false;
            if (f.has("crlf") && !f.flag("crlf", c.crlf)) return false;
            if (f.has("check")) {
                std::string check;
                if (!f.text("check", check)) return false;
                // -1 marks no match. The loop leaves the index of the name that matches, so
                // "crc32" gives 3.
                c.check = -1;
                for (int i = 0; i < 7; ++i)
                    if (SameLetters(check, kCheckNames[i])) c.check = i;
                if (c.check < 0) {
                    why = "\"check\" must be None, ModbusCRC16, CCITT-CRC16, CRC32, 0-ADD, ADD or XOR";
                    return false;
                }
            }
            if (f.has("first")) {
                if (!f.number("first", 1, 1 << 30, n)) return false;
                c.first = static_cast<int>(n);
            }
            break;
        case CtlCommand::Wait:
            if (!TextOrHex(f, c, why)) return false;
            // A send may carry empty text, but a wait for nothing would end at once, so it is
            // refused.
            if (c.text.empty()) {
                why = "nothing to wait for";
                return false;
            }
            if (f.has("timeout_ms")) {
                // Ranges from 0 to kMaxWaitMs, one hour; if the field is left out, the wait keeps
                // its 5000 ms.
                if (!f.number("timeout_ms", 0, kMaxWaitMs, n)) return false;
                c.timeoutMs = static_cast<int>(n);
            }
            break;
        case CtlCommand::Mark:
            // No has() test comes first, so "text" is required here; a mark without it fails as
            // "must be a string".
            if (!f.text("text", c.text)) return false;
            break;
        case CtlCommand::Flash:
            if (!f.text("file", c.file)) return false;
            if (c.file.empty()) {
                why = "\"file\" names no file";
                return false;
            }
            if (f.has("verify") && !f.flag("verify", c.verify)) return false;
            break;
        case CtlCommand::Status:
        case CtlCommand::Close:
        case CtlCommand::Clear:
            break;
    }
    out = c;
    return true;
}

// Indices 0 to 3 name the four kinds; any other value falls back to "serial".
const char* CtlLinkKind(int linkType) {
    static const char* const kinds[] = {"serial", "tcp-client", "tcp-server", "udp"};
    return linkType >= 0 && linkType < 4 ? kinds[linkType] : "serial";
}
