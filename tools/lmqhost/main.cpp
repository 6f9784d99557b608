// lmqhost: the command-line host of the diagram data service. It registers the module that lies
// beside it, creates Main through the registry, and serves one request or a session of requests
// from several clients over a plant database.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/cocreate.h"
#include "hostimpl/host.h"
#include "mainnames.h"
#include "objectdb/plantfile.h"
#include "objectdb/store.h"
#include "pagereach.h"
#include "plantcheck.h"
#include "requests.h"
#include "servinghost.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

const char kUsage[] =
    "usage: lmqhost [--db FILE] [--save [--max-db-size BYTES]] [--client ID] [--setting KEY=VALUE]...\n"
    "               [--templates DIR] [--trace] [--check[=touched]] [--abort TEXT] REQUEST-NAME [REQUEST-FILE|-]\n"
    "       lmqhost [--db FILE] [--save [--max-db-size BYTES]] [--setting KEY=VALUE]... [--templates DIR]\n"
    "               [--trace] [--check[=touched]] --script FILE\n"
    "Serves one request (the answer document on standard output) or a session of requests from\n"
    "several clients (a transcript on standard output). Without --db it serves the bundled sample\n"
    "plant database, read-only; with --save each request's changes are written to the --db file,\n"
    "and a request whose changes cannot be written fails. --max-db-size lets the file grow to that\n"
    "size at most, as a full disk would.\n"
    "--check checks the whole plant after the session: a broken plant ends it with status 3.\n"
    "--check=touched pages only the diagrams the session's changes show on.\n"
    "--abort serves the request through the service's abort handling. lmqhost --requests lists the\n"
    "names of the requests the service answers.\n";

constexpr const char16_t* kServiceProgId = u"LMDBPFDSvcs.Main";

/// The names of the requests the service answers, in its map's order (--requests).
#define LM_REQUEST_NAME(request, space, function) request,
constexpr const char* kRequestNames[] = {LM_DATASERVICE_REQUESTS(LM_REQUEST_NAME)};
#undef LM_REQUEST_NAME

/// The privileges the service asks its host about: the first names of its name table, up to
/// IssueDocument.
#define LM_MAIN_NAME_TEXT(identifier, text) text,
constexpr const char16_t* kMainNames[] = {LM_MAIN_NAMES(LM_MAIN_NAME_TEXT)};
#undef LM_MAIN_NAME_TEXT
constexpr size_t kPrivilegeCount = static_cast<size_t>(MainName::IssueDocument) + 1;

/// Bad use: reported in one line with the usage, exit status 2, nothing touched.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One write of a <Write> step, as another program makes it through the database's interfaces.
struct WriteAction {
    enum class Kind { Set, Create, Delete, Claim };
    Kind kind = Kind::Set;
    LONG object = 0;                 ///< Set, Delete, Claim: the object; Create: the owner
    std::u16string attribute;        ///< Set: the attribute written; Create: the owner's attribute
    std::optional<LONG> index;       ///< Set: the value index (1-based); none: the default value
    std::optional<LONG> caseId;      ///< Set: the case qualifier
    std::optional<LONG> ref;         ///< Set: the object stored, in place of a value
    std::u16string value;            ///< Set: the text, converted to the attribute's type
    std::u16string className;        ///< Create
    LONG status = 0;                 ///< Claim
    std::vector<WriteAction> sets;   ///< Create: the <Set>s applying to the new object
};

/// One argument of an <Invoke>: its type (I4, R8, BSTR, BOOL, Object, Empty, Null, Missing) and
/// its text.
struct InvokeArg {
    std::string type;
    std::u16string text;
};

/// An <Invoke>: an automation method of Main, or of the services object Main makes for an item.
struct InvokeCall {
    std::u16string method;
    std::optional<LONG> services; ///< the object-services kind; none: Main itself
    std::optional<LONG> item;     ///< the item the services are made for; none: no item
    std::vector<InvokeArg> args;  ///< in the method's order
};

/// One step of a session.
struct ScriptStep {
    long line = 0;                   ///< where the step starts in the script, for a warning
    bool isClient = false;
    bool isWrite = false;
    bool isInvoke = false;
    bool isEndSession = false;       ///< an <EndSession>: the client's session ends
    InvokeCall invoke;               ///< an <Invoke>
    std::vector<WriteAction> writes; ///< a <Write>
    lmhost::ClientInfo client;       ///< a <Client> declaration
    LONG parentProject = 0;          ///< its ParentProject: the plant object's id, 0 for none
    std::u16string requestName;      ///< a <Request>
    std::u16string clientId;
    std::u16string requestText;
    std::u16string refusal;          ///< why a File's bytes are no request text (none: empty)
    std::optional<std::u16string> abortText;
    std::optional<HRESULT> expected; ///< Expect: the HRESULT a <Request> or <Invoke> is meant to answer
};

struct Options {
    std::string db;
    bool save = false;
    std::optional<std::int64_t> maxDbSize; ///< --max-db-size: the most the saved file may grow to
    std::u16string client;
    lmhost::SettingsMap settings;
    std::optional<std::string> templates; ///< none: the bundled sample's template folder
    bool trace = false;
    bool check = false; ///< --check: the plant is checked whole after the session
    bool checkTouched = false; ///< --check=touched: the check pages only the diagrams the session touched
    std::optional<std::u16string> abortText;
    std::string script;
    std::u16string requestName;
    std::string requestFile;
    std::vector<ScriptStep> steps;  ///< the script, read before anything is served
    std::u16string requestText;     ///< the request file's text
    std::u16string refusal;         ///< why the file's bytes are no request text (none: empty)
};

/// Opens a file to read; bad use, with the system's reason, when it cannot be read.
std::ifstream OpenToRead(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw UsageError("cannot read " + path + ": it is a folder");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path + ": " + std::strerror(errno ? errno : ENOENT));
    return in;
}

void CheckReadable(const std::string& path)
{
    OpenToRead(path);
}

/// Whether standard input holds text ready to be read: never a terminal, which would wait for
/// its user. A request served without a file reads none of it, so a byte taken here is lost to
/// no one.
bool StandardInputHoldsText()
{
    if (::isatty(STDIN_FILENO)) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) != 1 || !(input.revents & POLLIN)) return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) == 1;
}

std::string ReadFile(const std::string& path)
{
    if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in = OpenToRead(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The text of a request read as bytes (a file, standard input). Bytes that are not UTF-8 would
/// reach the service as U+FFFD, characters no one sent: such bytes are no XML text, and refusal
/// tells where they go wrong (the text is then empty and the request is not served).
std::u16string RequestTextOf(const std::string& bytes, const std::string& source, std::u16string& refusal)
{
    std::u16string text;
    size_t invalidAt = 0;
    if (Utf8ToUtf16(bytes, text, &invalidAt)) return text;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[invalidAt]));
    refusal = ToUtf16("The request text of " + source + " is not well-formed XML: it is not UTF-8 at byte offset " +
                      std::to_string(invalidAt) + " (" + byte + ")");
    return {};
}

std::u16string AttributeOf(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::u16string text = value ? ToUtf16(reinterpret_cast<const char*>(value)) : std::u16string();
    xmlFree(value);
    return text;
}

bool HasAttribute(xmlNode* node, const char* name)
{
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string NameOf(xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

/// The element's XML text as written in the script (its own serialisation).
std::u16string XmlOf(xmlDoc* doc, xmlNode* node)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    xmlNodeDump(buffer.get(), doc, node, 0, 0);
    return ToUtf16(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())));
}

/// Privileges "A;B;C" of a <Client>.
std::set<std::u16string> SplitPrivileges(const std::u16string& text)
{
    std::set<std::u16string> privileges;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u';', start);
        std::u16string item = text.substr(start, end == std::u16string::npos ? end : end - start);
        if (!item.empty()) privileges.insert(item);
        if (end == std::u16string::npos) return privileges;
        start = end + 1;
    }
}

/// A whole-number attribute of a <Client> or a write (absent: 0); any other text is bad use.
LONG NumberOf(xmlNode* node, const char* name, const std::string& path)
{
    if (!HasAttribute(node, name)) return 0;
    std::string text = ToUtf8(AttributeOf(node, name));
    LONG value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError(path + ": a <" + NameOf(node) + "> with " + name + "=\"" + text + "\", not a whole number");
    return value;
}

std::optional<LONG> OptionalNumberOf(xmlNode* node, const char* name, const std::string& path)
{
    return HasAttribute(node, name) ? std::optional<LONG>(NumberOf(node, name, path)) : std::nullopt;
}

/// The Expect attribute of a <Request> or <Invoke>: the HRESULT the step is meant to answer, as
/// the transcript writes it ("0x80070005"); other text is bad use.
std::optional<HRESULT> ExpectedOf(xmlNode* node, const std::string& path)
{
    if (!HasAttribute(node, "Expect")) return std::nullopt;
    const std::string text = ToUtf8(AttributeOf(node, "Expect"));
    std::uint32_t value = 0;
    const char* last = text.data() + text.size();
    const bool hex = text.size() == 10 && text.compare(0, 2, "0x") == 0 &&
                     std::from_chars(text.data() + 2, last, value, 16).ptr == last;
    if (!hex)
        throw UsageError(path + ": a <" + NameOf(node) + "> with Expect=\"" + text + "\", not an HRESULT such as 0x80070005");
    return static_cast<HRESULT>(value);
}

/// The attribute a write cannot do without; its absence is bad use.
std::u16string RequiredOf(xmlNode* node, const char* name, const std::string& path)
{
    if (!HasAttribute(node, name)) throw UsageError(path + ": a <" + NameOf(node) + "> without " + name);
    return AttributeOf(node, name);
}

LONG RequiredNumberOf(xmlNode* node, const char* name, const std::string& path)
{
    RequiredOf(node, name, path);
    return NumberOf(node, name, path);
}

/// The child elements of a script element; text in it is bad use.
std::vector<xmlNode*> ChildElements(xmlNode* node, const std::string& path)
{
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(child))
            throw UsageError(path + ": a <" + NameOf(node) + "> holds text");
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    }
    return children;
}

/// A <Set>: Object (not inside a <Create>), Attribute, Value or Ref, Index and Case.
WriteAction ReadSet(xmlNode* node, const std::string& path, bool inCreate)
{
    WriteAction set;
    if (inCreate && HasAttribute(node, "Object")) throw UsageError(path + ": a <Set> in a <Create> names no Object");
    if (!inCreate) set.object = RequiredNumberOf(node, "Object", path);
    set.attribute = RequiredOf(node, "Attribute", path);
    set.index = OptionalNumberOf(node, "Index", path);
    set.caseId = OptionalNumberOf(node, "Case", path);
    set.ref = OptionalNumberOf(node, "Ref", path);
    if (set.ref.has_value() == HasAttribute(node, "Value"))
        throw UsageError(path + ": a <Set> needs either Value or Ref");
    set.value = AttributeOf(node, "Value");
    if (!ChildElements(node, path).empty()) throw UsageError(path + ": a <Set> holds elements");
    return set;
}

/// The writes of a <Write>: <Set>, <Create> (holding <Set>s), <Delete> and <Claim>.
std::vector<WriteAction> ReadWrites(xmlNode* write, const std::string& path)
{
    std::vector<WriteAction> writes;
    for (xmlNode* node : ChildElements(write, path)) {
        const std::string name = NameOf(node);
        WriteAction action;
        if (name == "Set") {
            action = ReadSet(node, path, false);
        } else if (name == "Create") {
            action.kind = WriteAction::Kind::Create;
            action.className = RequiredOf(node, "Class", path);
            action.object = RequiredNumberOf(node, "Owner", path);
            action.attribute = RequiredOf(node, "Attribute", path);
            for (xmlNode* child : ChildElements(node, path)) {
                if (NameOf(child) != "Set") throw UsageError(path + ": unexpected element <" + NameOf(child) + "> in a <Create>");
                action.sets.push_back(ReadSet(child, path, true));
            }
        } else if (name == "Delete" || name == "Claim") {
            action.kind = name == "Delete" ? WriteAction::Kind::Delete : WriteAction::Kind::Claim;
            action.object = RequiredNumberOf(node, "Object", path);
            if (action.kind == WriteAction::Kind::Claim) action.status = RequiredNumberOf(node, "Status", path);
            if (!ChildElements(node, path).empty()) throw UsageError(path + ": a <" + name + "> holds elements");
        } else {
            throw UsageError(path + ": unexpected element <" + name + "> in a <Write>");
        }
        writes.push_back(std::move(action));
    }
    return writes;
}

/// An <Invoke Method= [Services=] [Item=]> with its <Arg Type=>text</Arg> children.
InvokeCall ReadInvoke(xmlNode* node, const std::string& path)
{
    static const std::set<std::string> kTypes{"I4", "I2", "R8", "BSTR", "BOOL", "Object", "Empty", "Null", "Missing"};
    InvokeCall call;
    call.method = RequiredOf(node, "Method", path);
    call.services = OptionalNumberOf(node, "Services", path);
    call.item = OptionalNumberOf(node, "Item", path);
    for (xmlNode* child : ChildElements(node, path)) {
        if (NameOf(child) != "Arg") throw UsageError(path + ": unexpected element <" + NameOf(child) + "> in an <Invoke>");
        InvokeArg arg{ToUtf8(RequiredOf(child, "Type", path)), {}};
        if (!kTypes.count(arg.type)) throw UsageError(path + ": an <Arg> of the unknown Type \"" + arg.type + "\"");
        xmlChar* text = xmlNodeGetContent(child);
        arg.text = text ? ToUtf16(reinterpret_cast<const char*>(text)) : std::u16string();
        xmlFree(text);
        call.args.push_back(std::move(arg));
    }
    return call;
}

/// Reads a session script: <Session> holding <Client Id= Privileges= Discipline= ProjectLevel=
/// AsBuilt= ParentProject=/> and <Request Name= Client= [Abort=] [File=]> elements, each request
/// with its XML as its one child element or, with File, in that file.
std::vector<ScriptStep> ReadScript(const std::string& path)
{
    std::string text = ReadFile(path);
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), path.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) throw UsageError(path + " is not well-formed XML");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || NameOf(root) != "Session") throw UsageError(path + " is not a <Session> script");
    std::vector<ScriptStep> steps;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        ScriptStep step;
        step.line = xmlGetLineNo(node);
        if (NameOf(node) == "Client") {
            step.isClient = true;
            step.client.id = AttributeOf(node, "Id");
            step.client.allPrivileges = false;
            step.client.privileges = SplitPrivileges(AttributeOf(node, "Privileges"));
            step.client.discipline = AttributeOf(node, "Discipline");
            step.client.projectLevel = NumberOf(node, "ProjectLevel", path);
            step.client.projectAsBuilt = NumberOf(node, "AsBuilt", path);
            step.parentProject = NumberOf(node, "ParentProject", path);
            if (step.client.id.empty()) throw UsageError(path + ": a <Client> without Id");
        } else if (NameOf(node) == "Request") {
            step.requestName = AttributeOf(node, "Name");
            step.clientId = AttributeOf(node, "Client");
            if (HasAttribute(node, "Abort")) step.abortText = AttributeOf(node, "Abort");
            step.expected = ExpectedOf(node, path);
            if (!HasAttribute(node, "Name")) throw UsageError(path + ": a <Request> without Name");
            xmlNode* body = nullptr;
            for (xmlNode* child = node->children; child; child = child->next) {
                if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(child))
                    throw UsageError(path + ": a <Request> holds text; its request goes in as its one element");
                if (child->type != XML_ELEMENT_NODE) continue;
                if (body) throw UsageError(path + ": a <Request> holds more than one element");
                body = child;
            }
            if (body) step.requestText = XmlOf(doc.get(), body);
            if (HasAttribute(node, "File")) {
                // A document too large to write inline (a plant-information file), read as the
                // request text; its path is taken from the script's folder.
                if (body) throw UsageError(path + ": a <Request> with a File holds no element");
                const std::filesystem::path file =
                    std::filesystem::path(path).parent_path() / std::filesystem::path(ToUtf8(AttributeOf(node, "File")));
                step.requestText = RequestTextOf(ReadFile(file.string()), file.string(), step.refusal);
            }
        } else if (NameOf(node) == "Invoke") {
            step.isInvoke = true;
            step.clientId = AttributeOf(node, "Client");
            step.expected = ExpectedOf(node, path);
            step.invoke = ReadInvoke(node, path);
        } else if (NameOf(node) == "EndSession") {
            step.isEndSession = true;
            step.clientId = AttributeOf(node, "Client");
            if (!HasAttribute(node, "Client")) throw UsageError(path + ": an <EndSession> without Client");
        } else if (NameOf(node) == "Write") {
            step.isWrite = true;
            step.clientId = AttributeOf(node, "Client");
            step.writes = ReadWrites(node, path);
        } else {
            throw UsageError(path + ": unexpected element <" + NameOf(node) + "> in the session");
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

Options Parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--db") {
            o.db = value();
        } else if (arg == "--save") {
            o.save = true;
        } else if (arg == "--max-db-size") {
            const std::string text = value();
            std::int64_t bytes = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
            if (ec != std::errc() || end != text.data() + text.size() || bytes <= 0)
                throw UsageError("--max-db-size needs a number of bytes, not " + text);
            o.maxDbSize = bytes;
        } else if (arg == "--client") {
            o.client = ToUtf16(value());
        } else if (arg == "--setting") {
            std::string pair = value();
            size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--setting needs KEY=VALUE, not " + pair);
            o.settings[ToUtf16(pair.substr(0, eq))] = ToUtf16(pair.substr(eq + 1));
        } else if (arg == "--templates") {
            o.templates = value();
        } else if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--check=touched") {
            o.check = o.checkTouched = true;
        } else if (arg == "--abort") {
            o.abortText = ToUtf16(value());
        } else if (arg == "--script") {
            o.script = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (o.save && o.db.empty()) throw UsageError("--save needs --db: the bundled sample is read-only");
    if (o.maxDbSize && !o.save) throw UsageError("--max-db-size needs --save: without it nothing is written");
    if (!o.db.empty()) CheckReadable(o.db);
    if (o.templates && !o.templates->empty() && !std::filesystem::is_directory(*o.templates))
        throw UsageError("--templates " + *o.templates + " is not a folder");
    if (!o.script.empty()) {
        if (!positional.empty()) throw UsageError("--script takes no request name");
        if (!o.client.empty() || o.abortText) throw UsageError("--client and --abort belong to one request, not a script");
        o.steps = ReadScript(o.script);
        return o;
    }
    if (positional.empty()) throw UsageError("no request name");
    if (positional.size() > 2) throw UsageError("too many arguments");
    o.requestName = ToUtf16(positional[0]);
    // Text piped in without "-" would be dropped for an empty request, answered as such.
    if (positional.size() == 1 && StandardInputHoldsText())
        throw UsageError("no REQUEST-FILE: give - to serve the text on standard input");
    if (positional.size() == 2) {
        o.requestFile = positional[1];
        o.requestText = RequestTextOf(ReadFile(o.requestFile), o.requestFile == "-" ? "standard input" : o.requestFile,
                                      o.refusal);
    }
    return o;
}

std::u16string Number(LONG value)
{
    return ToUtf16(std::to_string(value));
}

LONG GetObjectIdOf(LMObject* object)
{
    LONG id = 0;
    object->GetId(&id);
    return id;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

/// The folder this program lies in.
std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

/// The plant a session works on: the file (kept open for --save) and the database read from it.
struct Plant {
    std::unique_ptr<objectdb::Database> db;
    std::unique_ptr<objectdb::PlantFile> file;
};

/// Reads --db FILE (writable with --save), or the bundled sample read-only. A file that is not a
/// plant database is bad use: refused whole, before anything is served.
Plant OpenPlant(const Options& o)
{
    Plant plant;
    plant.db = objectdb::Database::CreateDefault();
    std::string path = o.db.empty() ? (ProgramFolder() / ".." / "share" / "sample.plant").string() : o.db;
    std::u16string problem;
    bool unheld = false;
    plant.file = objectdb::PlantFile::Open(path, plant.db->GetStore(), !o.save, problem, &unheld);
    if (plant.file && o.maxDbSize && !plant.file->LimitSize(*o.maxDbSize, problem)) throw std::runtime_error(ToUtf8(problem));
    if (plant.file) return plant;
    // A plant that cannot be held for saving (in use by another saving session, or a file that
    // cannot be written) is no bad use, only a refusal, told before the plant is read (a large
    // plant takes seconds).
    if (unheld) throw std::runtime_error(ToUtf8(problem));
    throw UsageError("cannot open the plant database: " + ToUtf8(problem)); // the problem names the file
}

/// Registers the module that lies beside this program (../lib) into the process's registry.
HRESULT RegisterModule(std::string& problem)
{
    std::filesystem::path module = ProgramFolder() / ".." / "lib" / "libLMDBPFDSvcs.so";
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        problem = "cannot load " + module.string() + ": " + (why ? why : "unknown reason");
        return CO_E_DLLNOTFOUND;
    }
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
    if (!registerServer) {
        problem = module.string() + " has no DllRegisterServer";
        return CO_E_ERRORINDLL;
    }
    HRESULT hr = registerServer();
    if (FAILED(hr)) problem = "registering " + module.string() + " failed";
    return hr;
}

/// An error description's records, one per location of the chain: the failure first.
std::vector<std::u16string> Records(const std::u16string& text)
{
    std::vector<std::u16string> records;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(u"\r\n", at), text.size());
        if (end > at) records.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return records;
}

/// The text on one line: a message's own line breaks ("...workspace.\nIt may...") become
/// blanks, so that nothing after them is lost to a reader of the first line.
std::u16string OneLine(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u'\n' || c == u'\r') c = u' ';
    return text;
}

/// How a description is shown: on standard error each location on one line; in a transcript
/// as the service wrote it.
enum class Layout { Lines, AsWritten };

/// What a failure shows of its description: the failure itself; with --trace the whole chain
/// of locations, a line each.
std::u16string Shown(const std::u16string& description, bool trace, Layout layout)
{
    std::u16string shown;
    for (const std::u16string& record : Records(description)) {
        shown += (shown.empty() ? u"" : u"\n") + (layout == Layout::Lines ? OneLine(record) : record);
        if (!trace) break;
    }
    return shown;
}

const char* KindOf(lmhost::HostMessage::Kind kind)
{
    switch (kind) {
    case lmhost::HostMessage::Kind::Show: return "message";
    case lmhost::HostMessage::Kind::Report: return "note";
    case lmhost::HostMessage::Kind::Error: return "error";
    case lmhost::HostMessage::Kind::ObjectMessage: return "object message";
    case lmhost::HostMessage::Kind::Activity: return "activity";
    }
    return "message";
}

/// A message's text as shown: an error report carries the chain of locations, shown with --trace.
std::u16string MessageText(const lmhost::HostMessage& m, bool trace, Layout layout)
{
    return m.kind == lmhost::HostMessage::Kind::Error ? Shown(m.text, trace, layout) : m.text;
}

/// The host's messages on standard error. A failure's own error report repeats the description
/// the failure line shows: it is left out unless every line was asked for (--trace).
void PrintMessages(const std::vector<lmhost::HostMessage>& messages, bool withErrors, bool trace)
{
    for (const auto& m : messages)
        if (withErrors || m.kind != lmhost::HostMessage::Kind::Error)
            std::cerr << KindOf(m.kind) << ": " << ToUtf8(MessageText(m, trace, Layout::Lines)) << "\n";
}

/// The messages of one request as transcript elements, in the order the service gave them.
std::u16string MessageElements(const std::vector<lmhost::HostMessage>& messages, bool trace)
{
    std::u16string out;
    for (const auto& m : messages) {
        out.append(u"<Message Kind=\"").append(ToUtf16(KindOf(m.kind))).append(u"\"");
        if (m.kind == lmhost::HostMessage::Kind::ObjectMessage)
            out.append(u" ObjectId=\"").append(ToUtf16(std::to_string(m.objectId))).append(u"\"");
        out.append(u">").append(lmhost::Escape(MessageText(m, trace, Layout::AsWritten), lmhost::EscapeFor::Text)).append(u"</Message>");
    }
    return out;
}

/// The objects the session made, wrote or deleted (--check=touched): the store's record of what
/// is unsaved, gathered before each save clears it.
struct SessionChanges {
    std::set<objectdb::ObjectId> objects;
    void Note(const objectdb::Store& store) { objects.insert(store.ChangedObjects().begin(), store.ChangedObjects().end()); }
};

/// The host and where its changes go.
struct Session {
    lmhost::Host& host;
    objectdb::PlantFile* saveTo; ///< null: nothing is saved
    bool saveFailed = false;          ///< a save outside the host calls failed: the session ends with status 1
    std::set<std::u16string> clients; ///< every client that made a request
    SessionChanges* changes = nullptr; ///< what the session changed, gathered when the check asks
};

/// Makes every host call save what it changed before it is committed and its events delivered:
/// a call whose changes cannot be saved fails with the reason, naming the file, and is rolled
/// back, so no client hears of it.
void SaveEachCall(lmhost::Host& host, objectdb::PlantFile& file, SessionChanges* changes)
{
    host.SetSaver([&host, &file, changes] {
        std::u16string problem;
        if (changes) changes->Note(host.Store());
        if (file.SaveChanges(host.Store(), problem)) return S_OK;
        return lmhost::ReportFailure(E_FAIL, u"Saving the plant database failed: " + problem);
    });
}

/// Saves what the session changed outside the host calls' transactions: what serialising a
/// call's events wrote after its own save (left
/// unsaved, it would be pending in every later call and fail even a reading one once a save
/// failed). One line tells a failure, unless a request already told why the file takes no more.
void Save(Session& session)
{
    if (!session.saveTo) return;
    const bool told = !session.saveTo->Failure().empty();
    std::u16string problem;
    if (session.changes) session.changes->Note(session.host.Store());
    if (session.saveTo->SaveChanges(session.host.Store(), problem)) return;
    if (!told) std::cerr << "lmqhost: saving " << session.saveTo->Path() << " failed: " << ToUtf8(problem) << "\n";
    session.saveFailed = true;
}

/// A request whose text was refused fails as the XML reader fails text that is not well-formed
/// (XML_E_MALFORMED), and the service never sees it.
lmhost::CallResult Refused(const std::u16string& refusal)
{
    lmhost::CallResult r;
    r.hr = HR(0xC00CE5A1);
    r.errorDescription = refusal;
    return r;
}

/// One request and the delivery of its events; with --save, what it changed was saved before
/// (a request that failed, or whose save failed, was rolled back by the host).
lmhost::CallResult Call(Session& session, const std::u16string& name, const std::u16string& text,
                        const std::u16string& client, const std::optional<std::u16string>& abortText)
{
    lmhost::Host& host = session.host;
    session.clients.insert(client);
    lmhost::CallResult r =
        abortText ? host.CallAbort(name, text, *abortText, client) : host.Call(name, text, client);
    Save(session);
    return r;
}

/// The object with the id; a failure with its description when the store has none.
HRESULT FetchObject(lmhost::Host& host, LONG id, ComPtr<LMObject>& object)
{
    HRESULT hr = host.ObjectStore()->GetObject(id, object.ReleaseAndGetAddressOf());
    if (hr == LM_E_NOOBJECT || (SUCCEEDED(hr) && !object))
        return lmhost::ReportFailure(LM_E_NOOBJECT, u"There is no object " + Number(id));
    return hr;
}

/// The object's attribute by name, with the case as qualifier when one is given.
HRESULT FetchAttribute(LMObject* object, LONG id, const std::u16string& name, const std::optional<LONG>& caseId,
                       ComPtr<LMAttribute>& attribute)
{
    CComVariant qualifier = caseId ? CComVariant(*caseId) : CComVariant();
    CComVariant handle;
    CComBSTR text(name.c_str());
    HRESULT hr = object->GetAttribute(text, qualifier, &handle);
    if (FAILED(hr)) return hr;
    if (hr != S_OK || handle.vt != VT_DISPATCH || !(attribute = QueryTo<LMAttribute>(handle.pdispVal)))
        return lmhost::ReportFailure(E_INVALIDARG, u"Object " + Number(id) + u" has no attribute " + name);
    return S_OK;
}

/// The text of a <Set> as a value of the attribute's type.
HRESULT ConvertValue(LMAttribute* attribute, LONG id, const WriteAction& set, CComVariant& value)
{
    LONG type = LM_VALUE_NONE;
    HRESULT hr = attribute->GetValueType(&type);
    if (FAILED(hr)) return hr;
    VARTYPE vt = VT_EMPTY;
    switch (type) {
    case LM_VALUE_TEXT:
    case LM_VALUE_TEXT2: vt = VT_BSTR; break;
    case LM_VALUE_REAL: vt = VT_R8; break;
    case LM_VALUE_INTEGER: vt = VT_I4; break;
    case LM_VALUE_DATE: vt = VT_DATE; break;
    case LM_VALUE_BOOLEAN: vt = VT_BOOL; break;
    default: break; // objects are stored with Ref; binary values have no text
    }
    CComVariant text(set.value.c_str());
    if (vt == VT_EMPTY || FAILED(VariantChangeType(&value, &text, 0, vt)))
        return lmhost::ReportFailure(DISP_E_TYPEMISMATCH, u"Object " + Number(id) + u", attribute " + set.attribute +
                                                              u": \"" + set.value + u"\" does not convert to its type");
    return S_OK;
}

/// A <Set> on the object: the converted value, or the object Ref names, at the index and case.
HRESULT ApplySet(lmhost::Host& host, LMObject* object, const WriteAction& set)
{
    const LONG id = GetObjectIdOf(object);
    ComPtr<LMAttribute> attribute;
    HRESULT hr = FetchAttribute(object, id, set.attribute, set.caseId, attribute);
    if (FAILED(hr)) return hr;
    CComVariant value;
    if (set.ref) {
        ComPtr<LMObject> target;
        if (FAILED(hr = FetchObject(host, *set.ref, target))) return hr;
        value = CComVariant(static_cast<IDispatch*>(target.Get()));
    } else if (FAILED(hr = ConvertValue(attribute.Get(), id, set, value))) {
        return hr;
    }
    CComVariant index = set.index ? CComVariant(*set.index) : CComVariant();
    return attribute->PutValue(index, CComVariant(), value);
}

/// An object a <Create> made: its class as the script named it, and its id.
struct CreatedObject {
    std::u16string className;
    LONG id = 0;
};

/// One write of a <Write>; what it finds is looked up before it writes. A <Create> adds what it
/// made to `created` as soon as it is made, so a later failure still shows it.
HRESULT RunWrite(lmhost::Host& host, const WriteAction& write, std::vector<CreatedObject>& created)
{
    ComPtr<LMObject> object;
    HRESULT hr = FetchObject(host, write.object, object);
    if (FAILED(hr)) return hr;
    switch (write.kind) {
    case WriteAction::Kind::Set:
        return ApplySet(host, object.Get(), write);
    case WriteAction::Kind::Delete:
        return object->Delete();
    case WriteAction::Kind::Claim:
        return host.Store().SetClaimStatus(write.object, write.status);
    case WriteAction::Kind::Create: {
        ComPtr<LMAttribute> list;
        if (FAILED(hr = FetchAttribute(object.Get(), write.object, write.attribute, std::nullopt, list))) return hr;
        ComPtr<LMObject> made;
        CComBSTR className(write.className.c_str());
        if (FAILED(hr = host.ObjectStore()->CreateObject(className, &made))) return hr;
        created.push_back({write.className, GetObjectIdOf(made.Get())});
        CComVariant added;
        hr = list->AddObjectValue(CComVariant(static_cast<IDispatch*>(made.Get())), CComVariant(), CComVariant(), &added);
        for (const WriteAction& set : write.sets)
            if (SUCCEEDED(hr)) hr = ApplySet(host, made.Get(), set);
        return hr;
    }
    }
    return E_UNEXPECTED;
}

/// A <Write> step: its writes in one host call for the client, in one operation bracket, up to
/// the first failure; what was written before it stays, and its events are delivered.
lmhost::CallResult Write(Session& session, const ScriptStep& step, std::vector<CreatedObject>& created)
{
    lmhost::Host& host = session.host;
    session.clients.insert(step.clientId);
    lmhost::CallResult r = host.Run(
        [&] {
            ComPtr<LMQContext> context = host.Context();
            context->BeginOperation();
            HRESULT hr = S_OK;
            for (const WriteAction& write : step.writes)
                if (FAILED(hr = RunWrite(host, write, created))) break;
            // Closing the bracket delivers the constructs, whose handlers use the thread's error
            // object: the failure's is kept across it.
            ComPtr<IErrorInfo> failure;
            if (FAILED(hr)) GetErrorInfo(0, &failure);
            context->EndOperation();
            SetErrorInfo(0, failure.Get());
            return hr;
        },
        step.clientId);
    Save(session);
    return r;
}

/// An <Arg> as the VARIANT the method receives; an Object is the object with that id.
HRESULT ArgumentValue(lmhost::Host& host, const InvokeArg& arg, CComVariant& value)
{
    if (arg.type == "Empty") return S_OK;
    if (arg.type == "Null") {
        value.vt = VT_NULL;
        return S_OK;
    }
    if (arg.type == "Missing") {
        value.vt = VT_ERROR;
        value.scode = DISP_E_PARAMNOTFOUND;
        return S_OK;
    }
    if (arg.type == "Object") {
        LONG id = 0;
        std::string text = ToUtf8(arg.text);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (ec != std::errc() || end != text.data() + text.size())
            return lmhost::ReportFailure(E_INVALIDARG, u"\"" + arg.text + u"\" is no object id");
        ComPtr<LMObject> object;
        HRESULT hr = FetchObject(host, id, object);
        if (SUCCEEDED(hr)) value = CComVariant(static_cast<IDispatch*>(object.Get()));
        return hr;
    }
    const VARTYPE vt = arg.type == "I4"     ? VT_I4
                       : arg.type == "I2"   ? VT_I2
                       : arg.type == "R8"   ? VT_R8
                       : arg.type == "BOOL" ? VT_BOOL
                                            : VT_BSTR;
    CComVariant text(arg.text.c_str());
    if (FAILED(VariantChangeType(&value, &text, 0, vt)))
        return lmhost::ReportFailure(DISP_E_TYPEMISMATCH, u"\"" + arg.text + u"\" does not convert to " + ToUtf16(arg.type));
    return S_OK;
}

/// A method's result as transcript text: an object as its id, an array as its elements' texts
/// joined by ";", anything else as its text.
std::u16string ResultText(const VARIANT& value)
{
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        ComPtr<LMObject> object = value.punkVal ? QueryTo<LMObject>(value.punkVal) : ComPtr<LMObject>();
        return object ? Number(GetObjectIdOf(object.Get())) : std::u16string();
    }
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        std::u16string text;
        for (LONG i = lower; i <= upper; ++i) {
            CComVariant element;
            SafeArrayGetElement(value.parray, &i, &element);
            text += (i == lower ? u"" : u";") + ResultText(element);
        }
        return text;
    }
    CComVariant text;
    if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || !text.bstrVal) return u"";
    return text.bstrVal;
}

/// The IDispatch an <Invoke> calls: Main's, or that of the services Main makes for the item.
HRESULT InvokeTarget(lmhost::Host& host, const InvokeCall& call, ComPtr<IDispatch>& target)
{
    ComPtr<ILMQDataService> service = host.Service();
    if (!service) return lmhost::ReportFailure(E_UNEXPECTED, u"No data service is loaded");
    if (!call.services) {
        target = QueryTo<IDispatch>(service.Get());
        return target ? S_OK : lmhost::ReportFailure(E_NOINTERFACE, u"The data service has no automation interface");
    }
    ComPtr<LMObject> item;
    if (call.item) {
        HRESULT hr = FetchObject(host, *call.item, item);
        if (FAILED(hr)) return hr;
    }
    return service->GetObjectServices(*call.services, CComVariant(), item.Get(), host.Context().Get(),
                                      target.ReleaseAndGetAddressOf());
}

/// Calls the method by name with the arguments (passed last first, as automation does).
HRESULT InvokeMethod(lmhost::Host& host, const InvokeCall& call, CComVariant& result)
{
    ComPtr<IDispatch> target;
    HRESULT hr = InvokeTarget(host, call, target);
    if (FAILED(hr)) return hr;
    if (!target) return lmhost::ReportFailure(E_POINTER, u"No object services were made");
    DISPID id = DISPID_UNKNOWN;
    CComBSTR name(call.method.c_str());
    LPOLESTR names[] = {name.m_str};
    if (FAILED(target->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
        return lmhost::ReportFailure(DISP_E_UNKNOWNNAME, u"The object has no method " + call.method);
    std::vector<CComVariant> args(call.args.size());
    for (size_t i = 0; i < call.args.size(); ++i)
        if (FAILED(hr = ArgumentValue(host, call.args[i], args[args.size() - 1 - i]))) return hr;
    DISPPARAMS params{args.empty() ? nullptr : static_cast<VARIANTARG*>(args.data()), nullptr,
                      static_cast<UINT>(args.size()), 0};
    UINT argErr = 0;
    hr = target->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argErr);
    if (FAILED(hr)) {
        // A method that failed has set its error object; the dispatch's own refusals have none.
        ComPtr<IErrorInfo> failure;
        if (GetErrorInfo(0, &failure) != S_OK || !failure)
            return lmhost::ReportFailure(hr, u"Invoking " + call.method + u" failed");
        SetErrorInfo(0, failure.Get());
    }
    return hr;
}

/// An <Invoke> step: one host call for the client; a failure rolls back what it wrote.
lmhost::CallResult Invoke(Session& session, const ScriptStep& step, std::u16string& resultText)
{
    lmhost::Host& host = session.host;
    session.clients.insert(step.clientId);
    lmhost::CallResult r = host.Run(
        [&] {
            CComVariant result;
            HRESULT hr = InvokeMethod(host, step.invoke, result);
            if (SUCCEEDED(hr) && result.vt != VT_EMPTY) resultText = ResultText(result);
            return hr;
        },
        step.clientId, lmhost::Host::OnFailure::RollBack);
    Save(session);
    return r;
}

/// An <Event> element per event text each client received.
std::u16string EventElements(const lmhost::EventTranscript& events)
{
    std::u16string out;
    for (const auto& [client, texts] : events)
        for (const auto& text : texts)
            out += u"<Event Client=\"" + lmhost::Escape(client, lmhost::EscapeFor::Attribute) + u"\">" + text + u"</Event>\n";
    return out;
}

/// Whether the service answered that it has no handler of the name: a misspelt request.
bool NamesNoHandler(const lmhost::CallResult& r)
{
    const std::vector<std::u16string> records = Records(r.errorDescription);
    return r.hr == E_FAIL && !records.empty() &&
           records[0].find(u"Desc=\"Data service request handler not found: ") != std::u16string::npos;
}

/// Where a misspelt request's line points its reader.
constexpr const char kRequestsHint[] = " (lmqhost --requests lists the names it answers)";

int ServeRequest(Session& session, const Options& o)
{
    lmhost::CallResult r =
        o.refusal.empty() ? Call(session, o.requestName, o.requestText, o.client, o.abortText) : Refused(o.refusal);
    // A failed request shows one line, what failed; what the service told on the way is shown
    // with --trace (a script's transcript always shows it).
    if (SUCCEEDED(r.hr) || o.trace) PrintMessages(r.messages, true, o.trace);
    if (FAILED(r.hr)) {
        // One line says what failed; the chain of causes is for --trace.
        std::cerr << Hex(r.hr) << " " << ToUtf8(Shown(r.errorDescription, o.trace, Layout::Lines))
                  << (NamesNoHandler(r) ? kRequestsHint : "") << "\n";
        return 1;
    }
    std::cout << ToUtf8(r.document) << "\n";
    return session.saveFailed ? 1 : 0;
}

/// Whether the step's answer ends the session with status 1: a failure, unless the step expects
/// that very HRESULT; any other answer than the one it expects.
bool Unexpected(const ScriptStep& step, HRESULT hr)
{
    return step.expected ? hr != *step.expected : FAILED(hr);
}

/// The step's expectation as the transcript repeats it (none: empty).
std::u16string ExpectText(const ScriptStep& step)
{
    return step.expected ? u" Expect=\"" + ToUtf16(Hex(*step.expected)) + u"\"" : u"";
}

/// Whether the service asks about a privilege of the name (names compare as the host compares
/// them, without regard to ASCII case).
bool IsKnownPrivilege(const std::u16string& name)
{
    return std::any_of(kMainNames, kMainNames + kPrivilegeCount,
                       [&](const char16_t* known) { return _wcsicmp(known, name.c_str()) == 0; });
}

/// The slips of a script that would otherwise pass without a word, each told on standard error
/// with the step it is in: a client the script does not declare before it acts (it holds every
/// privilege, as an undeclared client does), a privilege name the service does not know (it
/// grants nothing), a request name the service does not answer (its step fails).
class ScriptWarnings {
public:
    explicit ScriptWarnings(const Options& o)
        : script_(o.script),
          declares_(std::any_of(o.steps.begin(), o.steps.end(), [](const ScriptStep& s) { return s.isClient; }))
    {
    }

    /// A <Client>: its unknown privileges; from here on it is declared.
    void Declared(size_t index, const ScriptStep& step)
    {
        declared_.insert(step.client.id);
        for (const std::u16string& privilege : step.client.privileges)
            if (!IsKnownPrivilege(privilege))
                Warn(index, step, "the client \"" + ToUtf8(step.client.id) + "\" declares the privilege \"" + ToUtf8(privilege) +
                                      "\", which the service does not know: it grants nothing (" + KnownPrivileges() + ")");
    }

    /// A step a client acts in: a client not declared before it, once, in a script that
    /// declares clients (a script that declares none acts with every privilege on purpose).
    void Acts(size_t index, const ScriptStep& step)
    {
        if (!declares_ || step.clientId.empty() || declared_.count(step.clientId) || !undeclared_.insert(step.clientId).second)
            return;
        Warn(index, step, "the client \"" + ToUtf8(step.clientId) +
                              "\" is not declared by a <Client> before this step: it holds every privilege");
    }

    /// A request's answer: a name the service holds no handler for.
    void Answered(size_t index, const ScriptStep& step, const lmhost::CallResult& r)
    {
        if (NamesNoHandler(r))
            Warn(index, step, "the service answers no request named \"" + ToUtf8(step.requestName) + "\"" + kRequestsHint);
    }

private:
    void Warn(size_t index, const ScriptStep& step, const std::string& text) const
    {
        std::cerr << "lmqhost: warning: " << script_ << ", step " << index + 1 << " (line " << step.line << "): " << text
                  << "\n";
    }

    static std::string KnownPrivileges()
    {
        std::string list = "it knows ";
        for (size_t i = 0; i < kPrivilegeCount; ++i) list += (i ? "; " : "") + ToUtf8(kMainNames[i]);
        return list;
    }

    std::string script_;
    bool declares_;                         ///< the script declares a client
    std::set<std::u16string> declared_;     ///< the clients declared so far
    std::set<std::u16string> undeclared_;   ///< the undeclared clients already warned of
};

int ServeScript(Session& session, const Options& o)
{
    std::u16string out = u"<Transcript>\n";
    bool failed = false; ///< a request or method failed: the session ends with status 1
    ScriptWarnings warnings(o);
    for (size_t index = 0; index < o.steps.size(); ++index) {
        const ScriptStep& step = o.steps[index];
        if (step.isClient) {
            warnings.Declared(index, step);
            lmhost::ClientInfo client = step.client;
            // An id that names no object leaves the project without a parent.
            if (step.parentProject != 0) session.host.ObjectStore()->GetObject(step.parentProject, &client.projectParent);
            session.host.DeclareClient(std::move(client));
            continue;
        }
        if (step.isEndSession) {
            // The client disconnects: what its session kept goes, and it starts a new one when
            // it calls again.
            session.host.EndClientSession(step.clientId);
            out += u"<SessionEnded Client=\"" + lmhost::Escape(step.clientId, lmhost::EscapeFor::Attribute) + u"\"/>\n";
            continue;
        }
        warnings.Acts(index, step);
        if (step.isWrite) {
            std::vector<CreatedObject> created;
            lmhost::CallResult r = Write(session, step, created);
            PrintMessages(r.messages, true, o.trace);
            std::u16string body;
            // A write refused as it commits keeps nothing: what it made is not shown as made.
            for (const CreatedObject& object : created) {
                if (!session.host.Store().Find(object.id)) continue;
                body += u"<Created Class=\"" + lmhost::Escape(object.className, lmhost::EscapeFor::Attribute) +
                        u"\" Id=\"" + Number(object.id) + u"\"/>";
            }
            body += (FAILED(r.hr) ? lmhost::Escape(Shown(r.errorDescription, o.trace, Layout::AsWritten), lmhost::EscapeFor::Text) : u"") +
                                  MessageElements(r.messages, o.trace);
            out += u"<Written Client=\"" + lmhost::Escape(step.clientId, lmhost::EscapeFor::Attribute) + u"\" HRESULT=\"" +
                   ToUtf16(Hex(r.hr)) + u"\"" + (body.empty() ? u"/>" : u">" + body + u"</Written>") + u"\n";
            out += EventElements(r.events);
            continue;
        }
        if (step.isInvoke) {
            std::u16string resultText;
            lmhost::CallResult r = Invoke(session, step, resultText);
            PrintMessages(r.messages, true, o.trace);
            std::u16string head = u" Method=\"" + lmhost::Escape(step.invoke.method, lmhost::EscapeFor::Attribute) +
                                  u"\" Client=\"" + lmhost::Escape(step.clientId, lmhost::EscapeFor::Attribute) +
                                  u"\" HRESULT=\"" + ToUtf16(Hex(r.hr)) + u"\"" + ExpectText(step) + u">";
            failed = failed || Unexpected(step, r.hr);
            if (FAILED(r.hr))
                out += u"<Failure" + head + lmhost::Escape(Shown(r.errorDescription, o.trace, Layout::AsWritten), lmhost::EscapeFor::Text) +
                       MessageElements(r.messages, o.trace) + u"</Failure>\n";
            else
                out += u"<Invoked" + head +
                       (resultText.empty() ? u"" : u"<Out>" + lmhost::Escape(resultText, lmhost::EscapeFor::Text) + u"</Out>") +
                       MessageElements(r.messages, o.trace) + u"</Invoked>\n";
            out += EventElements(r.events);
            continue;
        }
        lmhost::CallResult r = step.refusal.empty()
                                   ? Call(session, step.requestName, step.requestText, step.clientId, step.abortText)
                                   : Refused(step.refusal);
        warnings.Answered(index, step, r);
        PrintMessages(r.messages, true, o.trace);
        std::u16string head = u" Request=\"" + lmhost::Escape(step.requestName, lmhost::EscapeFor::Attribute) +
                              u"\" Client=\"" + lmhost::Escape(step.clientId, lmhost::EscapeFor::Attribute) + u"\" HRESULT=\"" +
                              ToUtf16(Hex(r.hr)) + u"\"" + ExpectText(step) + u">";
        // What the service reported to the host follows the answer: a refusal that answers S_OK
        // shows its reason here.
        failed = failed || Unexpected(step, r.hr);
        if (FAILED(r.hr))
            out += u"<Failure" + head + lmhost::Escape(Shown(r.errorDescription, o.trace, Layout::AsWritten), lmhost::EscapeFor::Text) +
                   MessageElements(r.messages, o.trace) + u"</Failure>\n";
        else
            out += u"<Answer" + head + r.document + MessageElements(r.messages, o.trace) + u"</Answer>\n";
        out += EventElements(r.events);
    }
    out += u"</Transcript>";
    std::cout << ToUtf8(out) << "\n";
    return failed || session.saveFailed ? 1 : 0;
}

/// The exit status of a session whose plant --check finds broken, whatever the session's own.
constexpr int kBrokenPlant = 3;

/// What --check=touched pages: the diagrams whose pages read an object the session changed, as
/// the plant was before the session (`before`) or is now; every diagram once case names changed
/// (a page reads each case's values). Null (every diagram) without --check=touched.
struct TouchedDiagrams {
    std::optional<plantcheck::PageReach> before;
    std::map<LONG, std::u16string> caseNames;
    SessionChanges changes;
    std::set<objectdb::ObjectId> diagrams;

    void Start(objectdb::Store& store)
    {
        before.emplace(store);
        caseNames = store.CaseNames();
    }
    plantcheck::PagedDiagrams Find(objectdb::Store& store)
    {
        if (!before || store.CaseNames() != caseNames) return nullptr;
        changes.Note(store);
        before->AddReaders(changes.objects, diagrams);
        plantcheck::PageReach(store).AddReaders(changes.objects, diagrams);
        return &diagrams;
    }
};

/// --check: the plant as the session leaves it, checked whole (plantcheck.h); each broken
/// invariant is told on standard error in one line. Nothing the check does is saved.
bool Checked(lmhost::Host& host, plantcheck::PagedDiagrams only)
{
    const plantcheck::Findings findings = plantcheck::CheckPlant(host, u"plantcheck", only);
    for (const std::string& finding : findings) std::cerr << "lmqhost: check: " << finding << "\n";
    return findings.empty();
}

int Serve(const Options& o, Plant plant)
{
    std::string problem;
    if (HRESULT hr = RegisterModule(problem); FAILED(hr)) {
        std::cerr << "lmqhost: " << problem << " (" << Hex(hr) << ")\n";
        return 1;
    }

    lmhost::HostOptions options;
    options.settings = o.settings;
    // The bundled symbol library, unless the command line names another (or none: an empty path).
    options.settings.emplace(u"SymbolPath", (ProgramFolder() / ".." / "share" / "symbols").u16string());
    // The sample's templates, unless the command line names another folder (or none: an empty path).
    options.templatesFolder = o.templates ? *o.templates : (ProgramFolder() / ".." / "share" / "templates").string();
    if (o.trace) {
        options.settings.emplace(u"TraceLevel::JournalTrace", u"yes");
        options.echoJournal = true;
    }
    std::unique_ptr<lmhost::Host> host = lmqhost::MakeServingHost(std::move(plant.db), options);
    TouchedDiagrams touched;
    if (o.checkTouched) touched.Start(host->Store());
    Session session{*host, o.save ? plant.file.get() : nullptr, false, {}, o.checkTouched ? &touched.changes : nullptr};
    if (HRESULT hr = host->LoadService(kServiceProgId); FAILED(hr)) {
        std::cerr << "lmqhost: cannot start " << ToUtf8(kServiceProgId) << " (" << Hex(hr) << ")\n";
        return 1;
    }
    if (session.saveTo) SaveEachCall(*host, *session.saveTo, session.changes);
    int status = o.script.empty() ? ServeRequest(session, o) : ServeScript(session, o);
    // The clients' viewer rows and working bags go with their sessions.
    for (const std::u16string& client : session.clients) host->EndClientSession(client);
    Save(session);
    host->SetSaver({}); // unloading the service is no request of the session, nor is the check
    if (o.check && !Checked(*host, touched.Find(host->Store()))) return kBrokenPlant;
    return status != 0 ? status : session.saveFailed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--requests") == 0) {
        for (const char* name : kRequestNames)
            std::puts(name);
        return 0;
    }
    Options options;
    Plant plant;
    try {
        options = Parse(argc, argv);
        plant = OpenPlant(options);
    } catch (const UsageError& e) {
        std::cerr << "lmqhost: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        // Not bad use: the host itself could not be set up (its class library, say).
        std::cerr << "lmqhost: " << e.what() << "\n";
        return 1;
    }
    try {
        return Serve(options, std::move(plant));
    } catch (const std::exception& e) {
        std::cerr << "lmqhost: " << e.what() << "\n";
        return 1;
    }
}
