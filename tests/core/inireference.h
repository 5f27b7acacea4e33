/*
 * Keeps an INI text as an ordered list of sections, each with an ordered list of entries, so the
 * first match in file order decides both lookups and writes. The constructor parses the given
 * bytes. Each write then changes one value, renders the whole list into file_ and parses that text
 * back, so the next call sees what a fresh reader would see, with outer blanks trimmed and empty
 * lines gone. Lookups use the parsed list, not the rendered text.
 */
#pragma once

// A deliberately naive model of the INI rules, kept apart from the real
// layer: every write appends or replaces by a linear search, renders the
// whole file and reads it back, exactly as a layer that rewrites the file
// after each write would. Tests and the fuzzer compare the real layer's
// one-write save against it.

#include <string>
#include <string_view>
#include <vector>

namespace reference {

class KeyByKeyIni {
public:
    // Parsing does not render, so file() stays empty until the first write.
    explicit KeyByKeyIni(std::string_view bytes) { parse(bytes); }

    void write(std::string_view section, std::string_view key, std::string_view value)
    {
        Section* found = nullptr;
        for (Section& s : sections_)
            if (!s.commentBlock && matches(s.name, section)) {
                found = &s;
                break;
            }
        if (found == nullptr) {
            // The pointer is taken after push_back, because growth may move the sections.
            sections_.push_back({std::string(section), false, {}});
            found = &sections_.back();
        }
        Entry* entry = nullptr;
        for (Entry& e : found->entries)
            if (!e.comment && matches(e.name, key)) {
                entry = &e;
                break;
            }
        if (entry == nullptr) {
            found->entries.push_back({std::string(key), {}, false});
            entry = &found->entries.back();
        }
        entry->value = std::string(value);
        // The round trip normalises what was just stored: a value " x " is rendered as "k= x " and
        // comes back as "x".
        file_ = render();
        parse(file_);
    }

    // The value a lookup gives: the first matching section and key in file
    // order, with one pair of enclosing quotes taken off.
    std::string read(std::string_view section, std::string_view key, std::string_view fallback) const
    {
        for (const Section& s : sections_) {
            if (s.commentBlock || !matches(s.name, section))
                continue;
            for (const Entry& e : s.entries) {
                if (e.comment || !matches(e.name, key))
                    continue;
                std::string_view v = e.value;
                // Both ends must carry the same quote character, and a lone quote is kept because
                // the size must be at least two.
                if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                    v = v.substr(1, v.size() - 2);
                return std::string(v);
            }
            break;
        }
        return std::string(fallback);
    }

    // What the file holds after the last write.
    const std::string& file() const { return file_; }

private:
    // A comment keeps its whole line, semicolon included, in name and leaves value empty.
    struct Entry {
        std::string name;
        std::string value;
        bool comment;
    };
    // A comment block stands for comments ahead of the first section; its name is the first
    // comment line, not a section name.
    struct Section {
        std::string name;
        bool commentBlock;
        std::vector<Entry> entries;
    };

    static std::string_view trim(std::string_view t)
    {
        // The cast matters where char is signed: bytes from 128 up would be negative and be
        // trimmed as blanks.
        while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32)
            t.remove_prefix(1);
        while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32)
            t.remove_suffix(1);
        return t;
    }

    // Compares with ASCII letters folded to upper case. An empty stored name matches nothing, so
    // writing an empty key appends a new entry each time.
    static bool matches(std::string_view stored, std::string_view wanted)
    {
        if (stored.empty() || stored[0] == ';' || stored.size() != wanted.size())
            return false;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            char a = stored[i], b = wanted[i];
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 32);
            if (a != b)
                return false;
        }
        return true;
    }

    void parse(std::string_view bytes)
    {
        sections_.clear();
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' || bytes[i] == '\n') {
                lines.push_back(bytes.substr(start, i - start));
                // CR LF counts as one line end.
                if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < bytes.size())
            lines.push_back(bytes.substr(start));
        for (std::string_view raw : lines) {
            const std::string_view line = trim(raw);
            if (line.empty())
                continue;
            if (line[0] == ';') {
                // Only the first leading comment opens a block; later lines join it until a
                // section header comes.
                if (sections_.empty())
                    sections_.push_back({std::string(line), true, {}});
                else
                    sections_.back().entries.push_back({std::string(line), {}, true});
            } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                sections_.push_back({std::string(line.substr(1, line.size() - 2)), false, {}});
            } else if (!sections_.empty()) {
                // The first equals sign splits, so "a=b=c" gives key "a" and value "b=c". Such
                // lines before any section or comment are dropped.
                const auto eq = line.find('=');
                if (eq == std::string_view::npos)
                    sections_.back().entries.push_back({"", std::string(line), false});
                else
                    sections_.back().entries.push_back(
                        {std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))), false});
            }
        }
    }

    std::string render() const
    {
        std::string out;
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const Section& s = sections_[i];
            out += s.commentBlock ? s.name : "[" + s.name + "]";
            out += "\r\n";
            for (const Entry& e : s.entries)
                out += (e.comment ? e.name : e.name + "=" + e.value) + "\r\n";
            // An empty line parts two sections, but none follows a comment block or the last
            // section.
            if (i + 1 < sections_.size() && !s.commentBlock)
                out += "\r\n";
        }
        return out;
    }

    std::vector<Section> sections_;
    std::string file_;
};

} // namespace reference
