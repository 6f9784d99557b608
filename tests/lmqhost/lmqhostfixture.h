#pragma once
// What the lmqhost end-to-end tests share: lmqhost run as a program in a scratch folder of its
// own, and its XML output read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scratchpath.h"

extern char** environ;

namespace lmqhosttest {

namespace fs = std::filesystem;

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
    /// The first line of standard error.
    std::string FirstErrorLine() const { return err.substr(0, err.find('\n')); }
    /// A failed request's line: its HRESULT, then its description.
    std::string FailureHresult() const { return FirstErrorLine().substr(0, FirstErrorLine().find(' ')); }
    std::string FailureDescription() const { return FirstErrorLine().substr(FirstErrorLine().find(' ') + 1); }
};

/// The status a script session ends with: 1 when a request or method of its transcript failed.
inline int ScriptStatus(const std::string& transcript)
{
    // A step that expects its answer repeats the expectation: it counts only when the two differ.
    for (size_t at = transcript.find('\n'); at != std::string::npos; at = transcript.find('\n', at + 1)) {
        const std::string line = transcript.substr(at + 1, transcript.find('>', at) - at);
        const size_t hr = line.find(" HRESULT=\""), expect = line.find(" Expect=\"");
        if (expect != std::string::npos && hr != std::string::npos) {
            if (line.compare(hr + 10, 10, line, expect + 9, 10) != 0) return 1;
        } else if (line.rfind("<Failure ", 0) == 0) {
            return 1;
        }
    }
    return 0;
}

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Each test works in a folder of its own, with the registry kept in a file there.
/// What an lmqhost child is started with: the program and its arguments, and this process's
/// environment with LMQ_REGISTRY naming the test's registry. The pointer lists point into the
/// texts it keeps, so it is made where it is used and never moved.
struct ChildCommand {
    ChildCommand(std::vector<std::string> arguments, const fs::path& registry) : args(std::move(arguments))
    {
        args.insert(args.begin(), LMQHOST);
        env.push_back("LMQ_REGISTRY=" + registry.string());
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LMQ_REGISTRY=", 0) != 0) env.emplace_back(*e);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
};

class LmqhostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ScratchPath("lmqhost_test");
        fs::remove_all(dir);
        fs::create_directories(dir);
        registry = dir / "registry.txt";
    }
    void TearDown() override { fs::remove_all(dir); }

    /// What the test does while lmqhost runs, given the child's process id; it must not reap it.
    using WhileRunning = std::function<void(pid_t)>;

    /// lmqhost run with the arguments. A session that saves checks the plant it leaves whole
    /// (`--check`): each broken invariant it tells fails the test, whatever the test asserts.
    HostRun Lmqhost(std::vector<std::string> args, const std::string& input = "", const WhileRunning& whileRunning = {})
    {
        const bool saves = std::find(args.begin(), args.end(), "--save") != args.end();
        if (saves && std::find(args.begin(), args.end(), "--check") == args.end()) args.insert(args.begin(), "--check");
        HostRun run = Spawn(std::move(args), input, whileRunning);
        if (saves) ReportBrokenPlant(run);
        return run;
    }

    /// lmqhost run with the arguments as given.
    HostRun Spawn(std::vector<std::string> args, const std::string& input = "", const WhileRunning& whileRunning = {})
    {
        fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const ChildCommand command(std::move(args), registry);
        pid_t pid = 0;
        HostRun run;
        if (posix_spawn(&pid, LMQHOST, &actions, nullptr, command.argv.data(), command.envp.data()) == 0) {
            if (whileRunning) whileRunning(pid);
            int status = 0;
            waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        return run;
    }

    /// Fails the test with the lines of a run's --check that tell a broken plant.
    static void ReportBrokenPlant(const HostRun& run)
    {
        std::istringstream lines(run.err);
        std::string broken;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(kCheckLine, 0) == 0) broken += line + "\n";
        if (!broken.empty() || run.status == kBrokenPlantStatus)
            ADD_FAILURE() << "the session left a broken plant (lmqhost --check, status " << run.status << "):\n" << broken;
    }
    static constexpr const char* kCheckLine = "lmqhost: check: ";
    static constexpr int kBrokenPlantStatus = 3;

    fs::path Write(const std::string& name, const std::string& text)
    {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    /// The id the first <Create> of a <Write> step makes on the plant, read from a session of that
    /// step alone that saves nothing: the id the same step makes next there. Empty on failure.
    std::string CreatedId(const fs::path& plant, const std::string& write);

    fs::path dir;
    fs::path registry;
};

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

inline XmlDoc Parse(const std::string& text)
{
    return XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET),
                  xmlFreeDoc);
}

inline std::string Attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

inline std::string Text(xmlNode* node)
{
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

inline std::vector<xmlNode*> Elements(xmlNode* parent)
{
    std::vector<xmlNode*> nodes;
    for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) nodes.push_back(n);
    return nodes;
}

inline std::string NameOf(xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

/// The first element of the name below the node, depth first, whose ServerReference is the id
/// when one is given (null when none).
inline xmlNode* FindBelow(xmlNode* node, const std::string& name, const std::string& id = "")
{
    for (xmlNode* child : Elements(node)) {
        if (NameOf(child) == name && (id.empty() || Attribute(child, "ServerReference") == id)) return child;
        if (xmlNode* found = FindBelow(child, name, id)) return found;
    }
    return nullptr;
}

inline std::string LmqhostTest::CreatedId(const fs::path& plant, const std::string& write)
{
    HostRun probe = Lmqhost({"--db", plant.string(), "--script", Write("probe.xml", "<Session>" + write + "</Session>").string()});
    XmlDoc probed = Parse(probe.out);
    xmlNode* created = probed ? FindBelow(xmlDocGetRootElement(probed.get()), "Created") : nullptr;
    EXPECT_NE(created, nullptr) << probe.out;
    return created ? Attribute(created, "Id") : "";
}

/// The attribute of the first element of an "<LMError" description (parsed as XML).
inline std::string ErrorAttribute(const std::string& description, const char* name)
{
    // The first element only: a Failure's text runs on into its messages' texts.
    std::string first = description.substr(0, description.find("\r\n"));
    if (const size_t end = first.find("/>"); end != std::string::npos) first.resize(end + 2);
    XmlDoc doc = Parse(first);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "LMError") return "<not an LMError>";
    return Attribute(root, name);
}

/// The answers of a transcript, in order: its <Answer> and <Failure> elements, without the
/// <Event>s that clients received after them.
inline std::vector<xmlNode*> Answers(xmlNode* transcript)
{
    std::vector<xmlNode*> answers;
    for (xmlNode* element : Elements(transcript)) {
        const std::string name = reinterpret_cast<const char*>(element->name);
        if (name == "Answer" || name == "Failure") answers.push_back(element);
    }
    return answers;
}

/// A transcript step (an <Answer>, <Failure> or <Written>) with the events received after it,
/// each as "<client> <action> <ServerReference of what it carries>".
struct Step {
    xmlNode* element = nullptr;
    std::vector<std::string> events;
};

inline std::vector<Step> Steps(xmlNode* transcript)
{
    auto name = [](xmlNode* node) { return std::string(reinterpret_cast<const char*>(node->name)); };
    std::vector<Step> steps;
    for (xmlNode* element : Elements(transcript)) {
        if (name(element) != "Event") {
            steps.push_back({element, {}});
            continue;
        }
        std::string line = Attribute(element, "Client");
        for (xmlNode* modifyDoc : Elements(element))
            for (xmlNode* action : Elements(modifyDoc)) {
                std::vector<xmlNode*> carried = Elements(action);
                line += " " + name(action) + " " + (carried.empty() ? "" : Attribute(carried[0], "ServerReference"));
            }
        if (!steps.empty()) steps.back().events.push_back(line);
    }
    return steps;
}

/// The AnnotationElements of an answer's Document group, by ServerReference.
inline std::vector<std::string> PageItems(xmlNode* answer)
{
    std::vector<std::string> ids;
    for (xmlNode* response : Elements(answer))
        for (xmlNode* document : Elements(response))
            for (xmlNode* item : Elements(document))
                if (std::string(reinterpret_cast<const char*>(item->name)) == "AnnotationElement")
                    ids.push_back(Attribute(item, "ServerReference"));
    return ids;
}

/// The Document record of an answer (null when it has none).
inline xmlNode* DocumentRecord(xmlNode* answer)
{
    for (xmlNode* response : Elements(answer))
        for (xmlNode* document : Elements(response))
            if (std::string(reinterpret_cast<const char*>(document->name)) == "Document") return document;
    return nullptr;
}

/// The texts of the messages the service reported to the host for one request, in order.
inline std::vector<std::string> Messages(xmlNode* answer)
{
    std::vector<std::string> texts;
    for (xmlNode* element : Elements(answer))
        if (std::string(reinterpret_cast<const char*>(element->name)) == "Message")
            texts.push_back(Attribute(element, "Kind") + ": " + Text(element));
    return texts;
}

} // namespace lmqhosttest
