// The two example writers of the status file, the C++ one and the shell one, must agree byte
// for byte, refuse what the panel cannot read, and replace the file whole.
#include "command_runner.h"
#include "panel_labels.h"
#include "program_runner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct writer {
    const char* name;
    std::vector<std::string> command; // what runs it, before its arguments
};

const writer writers[] = {
    {"Cpp", targetCommand(WRITE_STATUS_EXECUTABLE)},
    {"Shell", {"/bin/sh", WRITE_STATUS_SCRIPT}},
};

// Names the writer in test output, rather than dumping its bytes.
void PrintTo(const writer& w, std::ostream* out) {
    *out << w.name;
}

class Writer : public testing::TestWithParam<writer> {};

commandResult runWriter(const writer* w, const std::vector<std::string>& arguments,
                        const fs::path& folder) {
    std::vector<std::string> words = w->command;
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runCommand(words, folder);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything in the folder, so that a temporary file left behind shows.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

struct writtenCase {
    std::vector<std::string> arguments;
    std::string file;
};

const writtenCase writtenCases[] = {
    {{"80", "120", "3", "1", "guest"}, "80\n120\n3\n1\nguest\n"},
    {{"-5", "+7", "007", "-0", "홍길"}, "-5\n7\n7\n0\n홍길\n"},
    {{"2147483647", "-2147483648", "+0", "0", "abcdefg"},
     "2147483647\n-2147483648\n0\n0\nabcdefg\n"},
    // The format carries any non-whitespace byte; the panel shows a control character as '?'
    // and the writer, which accepts it, says nothing.
    {{"1", "2", "3", "4", "a\x1b[2Jb"}, "1\n2\n3\n4\na\x1b[2Jb\n"},
};

TEST_P(Writer, WritesOneWholeRecordReadableByAll) {
    for (const writtenCase& c : writtenCases) {
        const scratchFolder scratch;
        const fs::path& folder = scratch.path;
        writeFileAtomically(folder / "print2LCD.txt", "9\n9\n9\n9\nold\n");
        const commandResult result = runWriter(&GetParam(), c.arguments, folder);
        EXPECT_TRUE(exitedWith(result.status, 0)) << c.file << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(readFile(folder / "print2LCD.txt"), c.file);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"print2LCD.txt"});
        // The panel may run as another user; the umask of the writer was 022.
        EXPECT_EQ(fs::status(folder / "print2LCD.txt").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read)
            << c.file;
    }
}

struct refusedCase {
    std::vector<std::string> arguments;
    const char* blamed; // what the message must name
};

const refusedCase refusedCases[] = {
    {{"abc", "120", "3", "1", "guest"}, "INK"},
    {{"80", "12x", "3", "1", "guest"}, "PAPER"},
    {{"80", "120", "", "1", "guest"}, "WAITING"},
    {{"80", "120", "3", "+", "guest"}, "STATE"},
    {{"80", "120", "3", "-", "guest"}, "STATE"},
    {{"+-5", "120", "3", "1", "guest"}, "INK"},
    {{" 5", "120", "3", "1", "guest"}, "INK"},
    {{"1.5", "120", "3", "1", "guest"}, "INK"},
    {{"2147483648", "120", "3", "1", "guest"}, "INK"},
    {{"80", "-2147483649", "3", "1", "guest"}, "PAPER"},
    {{"80", "120", "3", "99999999999999999999", "guest"}, "STATE"},
    {{"80", "120", "3", "1", ""}, "NAME"},
    {{"80", "120", "3", "1", "two words"}, "NAME"},
    {{"80", "120", "3", "1", "tab\tx"}, "NAME"},
    {{"80", "120", "3", "1", "line\n"}, "NAME"},
    {{"80", "120", "3", "1", "abcdefgh"}, "NAME"},
    {{"80", "120", "3", "1", "홍길동"}, "NAME"},
    {{"80", "120", "3", "1"}, "usage"},
    {{"80", "120", "3", "1", "guest", ".", "extra"}, "usage"},
};

TEST_P(Writer, RefusesWhatTheFormatCannotCarryAndLeavesTheFileAlone) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    const std::string old = "9\n9\n9\n9\nold\n";
    writeFileAtomically(folder / "print2LCD.txt", old);
    for (const refusedCase& c : refusedCases) {
        const commandResult result = runWriter(&GetParam(), c.arguments, folder);
        EXPECT_TRUE(exitedWith(result.status, 2))
            << c.arguments.size() << " arguments, " << c.blamed << ": " << result.errors;
        EXPECT_NE(result.errors.find(c.blamed), std::string::npos) << result.errors;
    }
    EXPECT_EQ(readFile(folder / "print2LCD.txt"), old);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"print2LCD.txt"});
}

// --help alone asks for help; the arguments' order, ink before paper, is the first thing a
// newcomer needs. A wrong count of arguments gets the usage line and status 2.
TEST_P(Writer, HelpShowsTheArgumentsInTheirOrderAndAWrongCountTheUsage) {
    const scratchFolder scratch;
    const commandResult help = runWriter(&GetParam(), {"--help"}, scratch.path);
    EXPECT_TRUE(exitedWith(help.status, 0)) << help.errors;
    EXPECT_EQ(help.errors, "");
    EXPECT_NE(help.output.find("INK PAPER WAITING STATE NAME [FOLDER]"), std::string::npos)
        << help.output;
    EXPECT_NE(help.output.find("ink first"), std::string::npos) << help.output;
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"--help", "extra"}, {"1", "2", "3", "4"}}) {
        const commandResult result = runWriter(&GetParam(), wrong, scratch.path);
        EXPECT_TRUE(exitedWith(result.status, 2)) << wrong.size() << " arguments";
        EXPECT_NE(result.errors.find("INK PAPER WAITING STATE NAME [FOLDER]"), std::string::npos)
            << result.errors;
        EXPECT_EQ(result.output, "");
    }
    EXPECT_TRUE(folderEntries(scratch.path).empty());
}

TEST_P(Writer, ReportsAFolderItCannotWriteTo) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    const commandResult result =
        runWriter(&GetParam(), {"1", "2", "3", "4", "x", (folder / "missing").string()}, folder);
    EXPECT_TRUE(exitedWith(result.status, 1)) << result.status;
    EXPECT_NE(result.errors, "");
    EXPECT_TRUE(folderEntries(folder).empty());
}

// Renamed into a folder in the file's place, or into the folder a link there leads to, the
// record would never reach the panel, and a writer reporting success would hide that.
TEST_P(Writer, RefusesAFolderOrALinkToOneInTheFilesPlace) {
    for (const bool linked : {false, true}) {
        const scratchFolder scratch;
        const scratchFolder elsewhereScratch;
        const fs::path& folder = scratch.path;
        const fs::path& elsewhere = elsewhereScratch.path;
        if (linked) {
            fs::create_directory_symlink(elsewhere, folder / "print2LCD.txt");
        } else {
            fs::create_directory(folder / "print2LCD.txt");
        }
        const commandResult result = runWriter(&GetParam(), {"1", "2", "3", "4", "x"}, folder);
        EXPECT_TRUE(exitedWith(result.status, 1)) << linked << " " << result.status;
        EXPECT_NE(result.errors.find("print2LCD.txt"), std::string::npos) << result.errors;
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"print2LCD.txt"});
        EXPECT_TRUE(folderEntries(linked ? elsewhere : folder / "print2LCD.txt").empty());
        EXPECT_EQ(fs::is_symlink(folder / "print2LCD.txt"), linked);
    }
}

TEST_P(Writer, TakesAnyFolderNameEvenOneLikeAnOption) {
    for (const std::string name : {"-x", "--", "-", "-rf", "a b"}) {
        const scratchFolder scratch;
        const fs::path& folder = scratch.path;
        fs::create_directory(folder / name);
        const commandResult result =
            runWriter(&GetParam(), {"1", "2", "3", "4", "x", name}, folder);
        EXPECT_TRUE(exitedWith(result.status, 0)) << name << ": " << result.errors;
        EXPECT_EQ(readFile(folder / name / "print2LCD.txt"), "1\n2\n3\n4\nx\n") << name;
        EXPECT_EQ(folderEntries(folder / name), std::vector<std::string>{"print2LCD.txt"});
    }
}

// A refused value, or a folder's name, shown as it stands could retitle or clear the
// operator's terminal.
TEST_P(Writer, ShowsWhatItRefusesWithItsControlsEscaped) {
    struct escapedCase {
        std::vector<std::string> arguments;
        int status;
        std::string shown; // what the message must hold
    };
    const escapedCase cases[] = {
        {{"1", "2", "3", "4", "\x1b]2;X\a\x1b[2J"}, 2, R"('\033]2;X\007\033[2J')"},
        {{"1\x1b[2J", "2", "3", "4", "x"}, 2, R"('1\033[2J')"},
        {{"1", "2", "3", "4", "\302\2332J\177\\xy"}, 2, R"('\302\2332J\177\\xy')"},
        {{"1", "2", "3", "4", "홍길\x1b[2J"}, 2, "'홍길\\033[2J'"},
        {{"1", "2", "3", "4", "x", "missing\x1b]2;X\a"}, 1, R"('missing\033]2;X\007)"},
    };
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    for (const escapedCase& c : cases) {
        const commandResult result = runWriter(&GetParam(), c.arguments, folder);
        EXPECT_TRUE(exitedWith(result.status, c.status)) << c.shown << ": " << result.status;
        EXPECT_NE(result.errors.find(c.shown), std::string::npos) << result.errors;
        ASSERT_TRUE(result.errors.ends_with("\n")) << result.errors;
        const std::string message = result.errors.substr(0, result.errors.size() - 1);
        for (std::size_t at = 0; at < message.size(); ++at) {
            const auto byte = static_cast<unsigned char>(message[at]);
            const bool c1 = byte == 0xC2U && at + 1 < message.size() &&
                            static_cast<unsigned char>(message[at + 1]) < 0xA0U;
            EXPECT_FALSE(byte < 0x20U || byte == 0x7FU || c1)
                << "a control at byte " << at << " of " << testing::PrintToString(message);
        }
    }
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST_P(Writer, TheNextPanelShowsWhatItWrote) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    writeFileAtomically(folder / "print2LCD.txt", "80\n120\n3\n1\nguest\n");
    runningProgram program = startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 5s));
    // A panel has just been shown, so the program is in its pause and reads the file next.
    const commandResult result = runWriter(&GetParam(), {"-5", "+6", "7", "8", "홍길"}, folder);
    ASSERT_TRUE(exitedWith(result.status, 0)) << result.errors;
    ASSERT_TRUE(readPanels(&program, 2, 5s));
    EXPECT_EQ(panelAt(&program, 1), expectedPanel("홍길", "6", "-5", "7", "8"));
    expectInterruptedQuietly(&program);
}

INSTANTIATE_TEST_SUITE_P(Writers, Writer, testing::ValuesIn(writers),
                         [](const testing::TestParamInfo<writer>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
