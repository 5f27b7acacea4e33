// Makes the benchmark's data sets with a fixed seed:
//   forum.txt        1,000,000 forum-like lines (about 50 MB), about 70% of
//                    them carrying ">by *name", about 400,000 distinct names
//   part-0..9.txt    the same kind of lines, 100,000 per file
//   exclusions.txt   1,000 names, one per line
//   names-1k.txt     100,000 lines, each with a distinct name of 1,000 bytes
//   distinct.txt     1,000,000 forum-like lines, every one with its own name
//   repeated.txt     1,000,000 forum-like lines, all with the same name
//   gendata OUTPUT_DIR [large]
// With "large" it makes only large.txt: 10,000,000 forum-like lines.
#include <cstdio>
#include <random>
#include <string>

namespace {

const char* const kWords[] = {"great", "contest", "thanks", "count", "me", "in", "please", "good", "luck", "everyone",
    "hello", "forum", "prize", "winner", "hope", "to", "win", "this", "time", "again", "nice", "giveaway", "I", "am",
    "participating", "cheers"};

class Generator {
public:
    explicit Generator(unsigned seed)
        : random_(seed)
    {
    }

    std::string name()
    {
        // 570,000 possible names: about 400,000 of them post in a million lines.
        std::uniform_int_distribution<long long> pick(0, 569'999);
        const long long id = pick(random_);
        return "user_" + std::to_string(id * 7919 % 570'000);
    }

    std::string line()
    {
        std::string text = "Post #" + std::to_string(lineNumber_++) + " ";
        std::uniform_int_distribution<int> percent(0, 99);
        if (percent(random_) < 70) {
            text += "2013-10-07 18:05 >by *" + name();
        } else {
            text += "quoted text:";
            std::uniform_int_distribution<int> count(4, 8);
            std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
            for (int i = count(random_); i > 0; --i) {
                text += ' ';
                text += kWords[word(random_)];
            }
        }
        return text;
    }

private:
    std::mt19937 random_;
    long lineNumber_ = 1;
};

bool writeLines(const std::string& path, Generator& generator, long count)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    for (long i = 0; i < count; ++i) {
        const std::string l = generator.line();
        std::fwrite(l.data(), 1, l.size(), out);
        std::fputs("\r\n", out);
    }
    return std::fclose(out) == 0;
}

// Writes `count` lines made by `make(i)`, each ended by CR LF.
template <typename Make>
bool writeMadeLines(const std::string& path, long count, Make&& make)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    for (long i = 0; i < count; ++i) {
        const std::string l = make(i);
        std::fwrite(l.data(), 1, l.size(), out);
        std::fputs("\r\n", out);
    }
    return std::fclose(out) == 0;
}

std::string forumLine(long i, const std::string& name)
{
    return "Post #" + std::to_string(i + 1) + " 2013-10-07 18:05 >by *" + name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "large")) {
        std::fprintf(stderr, "usage: gendata OUTPUT_DIR [large]\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (argc == 3) {
        Generator large(20131010);
        return writeLines(dir + "/large.txt", large, 10'000'000) ? 0 : 1;
    }
    Generator forum(20131007);
    bool ok = writeLines(dir + "/forum.txt", forum, 1'000'000);
    Generator parts(20131008);
    for (int i = 0; i < 10 && ok; ++i)
        ok = writeLines(dir + "/part-" + std::to_string(i) + ".txt", parts, 100'000);
    Generator excluded(20131009);
    if (std::FILE* out = std::fopen((dir + "/exclusions.txt").c_str(), "wb")) {
        for (int i = 0; i < 1000; ++i)
            std::fprintf(out, "%s\n", excluded.name().c_str());
        ok = std::fclose(out) == 0 && ok;
    } else {
        ok = false;
    }
    std::mt19937 letters(20131011);
    ok = ok && writeMadeLines(dir + "/names-1k.txt", 100'000, [&](long i) {
        std::string name = "user_" + std::to_string(i) + "_";
        std::uniform_int_distribution<int> letter('a', 'z');
        while (name.size() < 1000)
            name += static_cast<char>(letter(letters));
        return forumLine(i, name);
    });
    ok = ok && writeMadeLines(dir + "/distinct.txt", 1'000'000, [](long i) {
        return forumLine(i, "user_" + std::to_string(i * 7919 % 1'000'003));
    });
    ok = ok && writeMadeLines(dir + "/repeated.txt", 1'000'000, [](long i) { return forumLine(i, "user_42"); });
    return ok ? 0 : 1;
}
