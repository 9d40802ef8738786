/*
 * Turns a script's text into the values to write and the keys to remove, in one recursive pass
 * that does not touch the registry. ScriptReader keeps the position and hands out words, names and
 * quoted texts; ScriptParser follows the grammar and gathers the results in script_. A failure at
 * any level travels up as nullopt, so a half-read script is not handed out. A parser serves for
 * one Parse, which moves script_ out.
 */
#include "driver/registry_script.h"

#include <cctype>

#include "platform/registry_types.h"

namespace {

// The script's words in order: a word runs to the next blank, a text from
// its quote to the lone quote that ends it.
class ScriptReader {
public:
    explicit ScriptReader(std::string_view text) : text_(text) {}

    // The next word, or nullopt at the end of the script.
    std::optional<std::string_view> PeekWord()
    {
        SkipBlanks();
        // A quote opens a text, not a word, so it gives nullopt as the end does; AtEnd tells the
        // two apart.
        if (at_ == text_.size() || text_[at_] == '\'') return std::nullopt;
        // Words end at blanks alone: `{val` is one word and does not match `{`, so braces and `=`
        // need blanks around them.
        size_t end = at_;
        while (end < text_.size() && !IsBlank(text_[end])) ++end;
        return text_.substr(at_, end - at_);
    }
    bool TakeWord(std::string_view word)
    {
        // At the end of the script PeekWord's nullopt equals no word. Otherwise it has left `at_`
        // on the word's first character, so adding the size steps just past it.
        if (PeekWord() != word) return false;
        at_ += word.size();
        return true;
    }
    std::optional<std::string> TakeName()
    {
        const std::optional<std::string_view> word = PeekWord();
        if (!word || *word == "{" || *word == "}" || *word == "=" || word->size() > kMaxRegistryKeyNameLength)
            return std::nullopt;
        at_ += word->size();
        return std::string(*word);
    }
    // `= s 'text'`.
    std::optional<std::string> TakeAssignedText()
    {
        if (!TakeWord("=") || !TakeWord("s")) return std::nullopt;
        SkipBlanks();
        if (at_ == text_.size() || text_[at_] != '\'') return std::nullopt;
        std::string text;
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != '\'') {
                text += text_[at_];
            } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                // In `'it''s'` the second quote is followed by another, so one quote is stored and
                // both are passed; the last stands alone and ends the text as `it's`.
                text += '\'';
                ++at_;
            } else {
                ++at_;
                return text;
            }
        }
        // The script ran out before the closing quote.
        return std::nullopt;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return at_ == text_.size();
    }

private:
    static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void SkipBlanks()
    {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    }

    std::string_view text_;
    size_t at_ = 0;
};

class ScriptParser {
public:
    explicit ScriptParser(std::string_view text) : reader_(text) {}

    std::optional<RegistryScript> Parse()
    {
        if (!reader_.TakeWord("HKCR") || !reader_.TakeWord("{")) return std::nullopt;
        while (!reader_.TakeWord("}"))
            if (!ParseKey("", false, 1)) return std::nullopt;
        if (!reader_.AtEnd()) return std::nullopt;
        return std::move(script_);
    }

private:
    // One key below `parent` with what it holds; `removedAbove` when a key
    // above it goes whole at removal already.
    bool ParseKey(const std::string& parent, bool removedAbove, size_t depth)
    {
        // Keys directly below HKCR have depth 1. The limit also bounds the recursion.
        if (depth > kMaxRegistryKeyDepth) return false;
        const bool kept = reader_.TakeWord("NoRemove");
        const std::optional<std::string> name = reader_.TakeName();
        if (!name) return false;
        const std::string key = parent.empty() ? *name : parent + "\\" + *name;
        // Removal takes a listed key with its whole subtree, so keys below it are not listed
        // again: `NoRemove A { B { C } }` lists only `A\B`.
        if (!kept && !removedAbove) script_.removedKeys.push_back(key);
        if (reader_.PeekWord() == "=" && !AddValue(key, "")) return false;
        if (!reader_.TakeWord("{")) return true;
        while (!reader_.TakeWord("}")) {
            if (!reader_.PeekWord()) return false;
            // Tested before ParseKey, so an unmarked key named `val` inside a block is read as a
            // value.
            if (reader_.TakeWord("val")) {
                const std::optional<std::string> valueName = reader_.TakeName();
                if (!valueName || !AddValue(key, *valueName)) return false;
            } else if (!ParseKey(key, removedAbove || !kept, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    bool AddValue(const std::string& key, const std::string& name)
    {
        std::optional<std::string> text = reader_.TakeAssignedText();
        if (!text) return false;
        script_.values.push_back({key, name, std::move(*text)});
        return true;
    }

    ScriptReader reader_;
    RegistryScript script_;
};

}  // namespace

std::optional<RegistryScript> ParseRegistryScript(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative, hence the cast before comparing.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return ScriptParser(text).Parse();
}
