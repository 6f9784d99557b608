// A saving session killed inside a save, then the next session on the plant by the same path, a
// symbolic link or a hard link, end to end. SQLite finds the journal a killed save leaves only
// beside the name that saved: a saver through a hard link would read the torn file, save on top
// of it, and the journal, played back by the next open of the first name, would undo what it
// answered.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <unistd.h>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace lmqhosttest {
namespace {

class KilledSaveTest : public PlantSessionTest {
protected:
    static constexpr int kSteps = 60;      ///< steps of the session that is killed
    static constexpr int kTextsPerStep = 40;

    /// A host-side write of kTextsPerStep text boxes on PFD-100, each holding `mark`: one save.
    static std::string Texts(const std::string& mark, int count = kTextsPerStep)
    {
        std::string step = R"(<Write Client="alice">)";
        for (int i = 0; i < count; ++i)
            step += R"(<Create Class="Text" Owner="3" Attribute="DrawnElements"><Set Attribute="String" Value=")" + mark +
                    R"("/></Create>)";
        return step + "</Write>\n";
    }

    /// Whether a save is under way or was cut short: the journal beside the plant has its header
    /// written whole (SQLite writes it as the journal is synced, before it overwrites any page of
    /// the plant, and the journal is then hot for the next open).
    bool HotJournal() const
    {
        static constexpr std::array<unsigned char, 8> kMagic{0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
        const std::string head = ReadAll(plant.string() + "-journal").substr(0, kMagic.size());
        return head.size() == kMagic.size() && std::memcmp(head.data(), kMagic.data(), kMagic.size()) == 0;
    }

    /// Runs a saving session of kSteps steps on the plant and kills it (SIGKILL) inside a save:
    /// it is stopped again and again, and killed when the plant's journal is hot for the third
    /// time (seen without a hot journal in between), so that steps before were saved whole. False
    /// when the session ended first.
    bool KilledInsideASave()
    {
        std::string steps;
        for (int k = 1; k <= kSteps; ++k) steps += Texts("step " + std::to_string(k));
        const fs::path script = Write("killed.xml", "<Session>\n" + steps + "</Session>");
        const ChildCommand command({"--db", plant.string(), "--save", "--script", script.string()}, registry);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, LMQHOST, &actions, nullptr, command.argv.data(), command.envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        bool wasHot = false;
        for (int pause = 0, hot = 0; hot < 3; ++pause) {
            ::usleep(static_cast<useconds_t>(200 + pause % 13 * 150)); // stops at many points of a save
            int status = 0;
            if (::kill(pid, SIGSTOP) != 0 || ::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
                ::waitpid(pid, &status, 0);
                return false;
            }
            const bool isHot = HotJournal();
            hot += isHot && !wasHot;
            wasHot = isHot;
            if (hot < 3) ::kill(pid, SIGCONT);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return true;
    }

    /// The text an element holds itself, its child elements' left out: a failed step's description.
    static std::string OwnText(xmlNode* element)
    {
        std::string text;
        for (xmlNode* n = element->children; n; n = n->next)
            if (n->type == XML_TEXT_NODE) text += reinterpret_cast<const char*>(n->content);
        return text;
    }

    /// SQLite's own check of the file read by its first name: "ok" for a whole one.
    std::string IntegrityCheck() const
    {
        sqlite3* db = nullptr;
        std::string answer;
        if (sqlite3_open_v2(plant.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                    return 0;
                },
                &answer, nullptr);
        }
        if (answer.empty()) answer = sqlite3_errmsg(db);
        sqlite3_close(db);
        return answer;
    }

    /// The texts of each mark the plant holds, read by its first name.
    std::map<std::string, int> Marks() const
    {
        SavedPlant saved(plant);
        std::map<std::string, int> marks;
        for (objectdb::ObjectId id : saved.Instances(u"Text")) ++marks[saved.Text(id, u"String")];
        return marks;
    }
};

// Through the same path and a symbolic link, the next saver plays the killed save's journal back
// and saves its own step. Through a hard link it is refused with one line and the plant is left
// as the killed session left it, its journal kept; a reader through the hard link is served and
// plays the journal back through the name it lies beside. Either way the plant read by its first
// name passes SQLite's check and holds every step the killed session saved whole, and the next
// saver's step when it was served.
TEST_F(KilledSaveTest, AJournalLeftBesideOneNameIsPlayedBackAndNoSaverGoesThroughAnotherName)
{
    const fs::path sample = plant.string() + ".sample";
    fs::copy_file(plant, sample);
    const struct {
        const char* name;
        const char* other; ///< the name the next session opens
        void (*make)(const fs::path& plant, const fs::path& other);
        bool saves;
    } rows[] = {
        {"the same path", "plant.db", nullptr, true},
        {"a symbolic link", "symbolic.db", [](const fs::path& p, const fs::path& o) { fs::create_symlink(p, o); }, true},
        {"a hard link", "hard.db", [](const fs::path& p, const fs::path& o) { fs::create_hard_link(p, o); }, false},
    };
    const fs::path journal = plant.string() + "-journal";
    const std::string reads = Request("DwgManagement::ListDiagrams", "<Folder/>", "bob");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path other = dir / row.other;
        bool killed = false;
        for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
            fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
            fs::remove(journal);
            killed = KilledInsideASave();
        }
        ASSERT_TRUE(killed) << "no session was caught inside a save";
        if (row.make) row.make(plant, other);
        const std::string torn = ReadAll(plant), hot = ReadAll(journal);

        HostRun next = Lmqhost({"--db", other.string(), "--save", "--script",
                                Write("next.xml", "<Session>\n" + Texts("next session", 1) + "</Session>").string()});
        if (row.saves) {
            EXPECT_EQ(next.status, 0) << next.err;
        } else {
            EXPECT_EQ(next.status, 1);
            EXPECT_EQ(next.err, "lmqhost: " + other.string() +
                                    " cannot be saved to: the file has 2 names (hard links), and a save cut short leaves "
                                    "its journal beside one of them only, where a session opening another name would "
                                    "not find it\n");
            EXPECT_TRUE(next.out.empty());
            EXPECT_TRUE(ReadAll(plant) == torn && ReadAll(journal) == hot) << "nothing is written";
            HostRun reader = Lmqhost({"--db", other.string(), "--script", Write("reads.xml", "<Session>" + reads + "</Session>").string()});
            EXPECT_EQ(reader.status, 0) << reader.err;
        }
        EXPECT_FALSE(fs::exists(journal)) << "played back";
        EXPECT_EQ(IntegrityCheck(), "ok");
        std::map<std::string, int> marks = Marks();
        EXPECT_EQ(marks.count("next session"), row.saves ? 1u : 0u);
        int steps = 0;
        while (marks.count("step " + std::to_string(steps + 1))) ++steps;
        EXPECT_LT(steps, kSteps) << "killed inside a save";
        for (int k = 1; k <= kSteps; ++k)
            EXPECT_EQ(marks["step " + std::to_string(k)], k <= steps ? kTextsPerStep : 0) << "step " << k << " saved whole";
        if (row.make) fs::remove(other);
    }
}

// A hard link made while a session saves, once its first save has begun: that save, checked
// before it wrote, is kept; every later write is refused before it writes, with the line a
// session opened on the linked file is refused with, and rolled back. The file read by its first
// name holds exactly the steps answered, each whole.
TEST_F(KilledSaveTest, AHardLinkMadeWhileASessionSavesRefusesItsNextSave)
{
    const fs::path sample = plant.string() + ".sample", link = dir / "hard.db";
    fs::copy_file(plant, sample);
    std::string steps;
    for (int k = 1; k <= kSteps; ++k) steps += Texts("step " + std::to_string(k));
    const fs::path script = Write("linked.xml", "<Session>\n" + steps + "</Session>");
    bool linked = false;
    const WhileRunning linkOnFirstSave = [&](pid_t pid) {
        const fs::file_time_type opened = fs::last_write_time(plant);
        for (siginfo_t ended{}; fs::last_write_time(plant) == opened; std::this_thread::sleep_for(std::chrono::microseconds(200)))
            if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
                return;
        fs::create_hard_link(plant, link);
        linked = true;
    };
    HostRun run;
    size_t answered = 0;
    for (int attempt = 0; attempt < 3 && !linked; ++attempt) {
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        fs::remove(link);
        run = Lmqhost({"--db", plant.string(), "--save", "--script", script.string()}, "", linkOnFirstSave);
        const XmlDoc transcript = Parse(run.out);
        const std::vector<xmlNode*> answers = CallAnswers(transcript);
        ASSERT_EQ(answers.size(), static_cast<size_t>(kSteps)) << run.out;
        answered = 0;
        while (answered < answers.size() && Attribute(answers[answered], "HRESULT") == "0x00000000") ++answered;
        for (size_t k = answered; k < answers.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k + 1));
            EXPECT_EQ(Attribute(answers[k], "HRESULT"), "0x80004005");
            EXPECT_EQ(OwnText(answers[k]), "Saving the plant database failed: " + plant.string() +
                                               " cannot be saved to: the file has 2 names (hard links), and a save "
                                               "cut short leaves its journal beside one of them only, where a session "
                                               "opening another name would not find it");
        }
    }
    ASSERT_TRUE(linked) << "the session ended before it saved";
    ASSERT_GT(answered, 0u) << "the save under way when the link was made is kept";
    ASSERT_LT(answered, static_cast<size_t>(kSteps)) << "no save was refused";
    EXPECT_FALSE(fs::exists(plant.string() + "-journal"));
    std::map<std::string, int> marks = Marks();
    for (int k = 1; k <= kSteps; ++k)
        EXPECT_EQ(marks["step " + std::to_string(k)], static_cast<size_t>(k) <= answered ? kTextsPerStep : 0) << "step " << k;
}

} // namespace
} // namespace lmqhosttest
