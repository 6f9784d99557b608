#pragma once
// A plant file an lmqhost session saved, read back: objects by name, texts and listed objects.

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include "lmqhostfixture.h"
#include "objectdb/classlibrary.h"
#include "objectdb/database.h"
#include "objectdb/lmattribute.h"
#include "objectdb/lmobject.h"
#include "objectdb/plantfile.h"
#include "sampleplant.h"
#include "topologyimpl/modelrules.h"
#include "win/winutf.h"

namespace lmqhosttest {

/// An empty database over the class library, which this process reads once: the stores the tests
/// make and read in their own memory share it, as no host is made over them (a host's services
/// register their methods on the library).
inline std::unique_ptr<objectdb::Database> TestDatabase()
{
    static const std::shared_ptr<objectdb::ClassLibrary> library = [] {
        std::unique_ptr<objectdb::ClassLibrary> loaded;
        std::u16string message;
        if (FAILED(objectdb::ClassLibrary::LoadDefault(loaded, message)) || FAILED(topology::BindModelRules(*loaded, message)))
            throw std::runtime_error(ToUtf8(message));
        return std::shared_ptr<objectdb::ClassLibrary>(std::move(loaded));
    }();
    return std::make_unique<objectdb::Database>(library);
}

/// Cases that each serve a fresh copy (`plant`) of the sample plant as saved (`original`), so that
/// what a case leaves can be compared with the file it started from.
class SampleCopyTest : public LmqhostTest {
protected:
    /// Saves the sample, with what `extra` adds to it, as `original` and copies it to `plant`.
    void SaveSample(const std::function<void(objectdb::Store&)>& extra = {})
    {
        original = dir / "original.plant";
        plant = dir / "plant.db";
        auto db = TestDatabase();
        BuildSamplePlant(db->GetStore());
        if (extra) extra(db->GetStore());
        std::u16string problem;
        ASSERT_TRUE(objectdb::PlantFile::SaveAll(original.string(), db->GetStore(), problem)) << ToUtf8(problem);
        fs::copy_file(original, plant);
    }

    /// The steps (none: nothing) taken by a client holding every privilege on the copy and saved,
    /// and the copy then kept as `original`: what the case begins from.
    void TakeSetup(const char* steps)
    {
        if (!steps) return;
        HostRun setup =
            Lmqhost({"--db", plant.string(), "--save", "--script", Write("setup.xml", std::string("<Session>") + steps + "</Session>").string()});
        ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
        fs::copy_file(plant, original, fs::copy_options::overwrite_existing);
    }

    fs::path original; ///< as saved: what every case must leave
    fs::path plant;    ///< the copy a case serves its request on
};

/// What a store holds beyond the ids issued: its dump without the first line. A refused request
/// may leave ids issued, never anything they name.
inline std::string BeyondIds(const std::string& dump)
{
    return dump.substr(dump.find('\n') + 1);
}

/// A plant file read back.
class SavedPlant {
public:
    explicit SavedPlant(const fs::path& path) : db_(TestDatabase())
    {
        std::u16string problem;
        EXPECT_TRUE(objectdb::PlantFile::Load(path.string(), db_->GetStore(), problem)) << ToUtf8(problem);
    }
    objectdb::ObjectId Named(std::u16string_view name) const
    {
        objectdb::ObjectId found = 0;
        db_->GetStore().ForEachObject([&](const objectdb::ObjectRecord& o) {
            if (o.name == name) found = o.id;
        });
        return found;
    }
    std::vector<objectdb::ObjectId> Instances(std::u16string_view className) const
    {
        return db_->GetStore().Instances(*db_->GetStore().Library().FindClass(className));
    }
    bool Exists(objectdb::ObjectId id) const { return db_->GetStore().Find(id) != nullptr; }
    /// Every object with its values, as text: equal for two plants that hold the same.
    std::string Contents() const { return db_->GetStore().Dump(); }
    /// The same without its first line, which counts the ids issued: a refused request may leave
    /// ids issued, never anything they name.
    std::string ContentsBeyondIds() const { return BeyondIds(Contents()); }
    /// Every object with what it holds of the others: what a join (which deletes) or a link call
    /// (which re-points an end) changes. A message sent as paged may store values the store held
    /// unset and paged as their defaults; the pages show those.
    std::string Relations() const
    {
        std::istringstream lines(ContentsBeyondIds());
        std::string relations;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("object ", 0) == 0 || line.find("(#") != std::string::npos) relations += line + "\n";
        return relations;
    }
    /// A text value; "<unset>" without one.
    std::string Text(objectdb::ObjectId id, const char16_t* name) const
    {
        CComBSTR text;
        return Attribute(id, name)->GetText(CComVariant(), &text) == S_OK ? ToUtf8(text.View()) : "<unset>";
    }
    /// The ids of the objects a many-valued attribute holds, in order.
    std::vector<objectdb::ObjectId> Listed(objectdb::ObjectId id, const char16_t* name) const
    {
        ComPtr<LMAttribute> attribute = Attribute(id, name);
        LONG count = 0;
        attribute->GetValueCount(&count);
        std::vector<objectdb::ObjectId> ids;
        for (LONG i = 1; i <= count; ++i) {
            CComVariant value;
            attribute->GetValue(CComVariant(i), CComVariant(), &value);
            ComPtr<LMObject> object = value.vt == VT_DISPATCH ? QueryTo<LMObject>(value.pdispVal) : nullptr;
            LONG objectId = 0;
            if (object) object->GetId(&objectId);
            ids.push_back(objectId);
        }
        return ids;
    }
    /// A port's Name, ItemName and Side joined by "/".
    std::string Port(objectdb::ObjectId id) const { return Text(id, u"Name") + "/" + Text(id, u"ItemName") + "/" + Text(id, u"Side"); }

private:
    ComPtr<LMAttribute> Attribute(objectdb::ObjectId id, const char16_t* name) const
    {
        CComVariant attribute;
        db_->GetStore().Handle(id)->GetAttribute(CComBSTR(name), CComVariant(), &attribute);
        ComPtr<LMAttribute> found = attribute.vt == VT_DISPATCH ? QueryTo<LMAttribute>(attribute.pdispVal) : nullptr;
        EXPECT_TRUE(found) << ToUtf8(name);
        return found;
    }
    std::unique_ptr<objectdb::Database> db_;
};

/// Gives the diagrams a row of their own on the privilege (granting or withdrawing it), in place
/// of the rows they had, in the saved plant (none given: the file is left alone). Answers what the
/// plant then holds beyond the ids issued.
inline std::string SetRows(const fs::path& file, const std::vector<objectdb::ObjectId>& diagrams, const char16_t* privilege,
                           bool granted)
{
    auto db = TestDatabase();
    std::u16string problem;
    const bool loaded = objectdb::PlantFile::Load(file.string(), db->GetStore(), problem);
    EXPECT_TRUE(loaded) << ToUtf8(problem);
    if (!loaded || diagrams.empty()) return loaded ? BeyondIds(db->GetStore().Dump()) : "";
    for (objectdb::ObjectId diagram : diagrams) {
        objectdb::ObjectRecord* record = db->GetStore().Find(diagram);
        if (!record) {
            ADD_FAILURE() << "the plant holds no diagram " << diagram << " (did its setup fail?)";
            return "";
        }
        record->privileges = {{privilege, CComVariant(granted)}};
    }
    const fs::path rewritten = file.string() + ".new";
    EXPECT_TRUE(objectdb::PlantFile::SaveAll(rewritten.string(), db->GetStore(), problem)) << ToUtf8(problem);
    fs::rename(rewritten, file);
    return BeyondIds(db->GetStore().Dump());
}

/// The same on "Author Drawing".
inline std::string SetAuthorRows(const fs::path& file, const std::vector<objectdb::ObjectId>& diagrams, bool granted)
{
    return SetRows(file, diagrams, u"Author Drawing", granted);
}

/// Breaks the saved plant beneath every path a call takes: `change` writes the store as a file
/// another tool wrote may hold it, and the plant is saved whole again. What a check of a plant
/// that no call could have left is tested on.
inline void BreakBeneath(const fs::path& file, const std::function<void(objectdb::Store&)>& change)
{
    auto db = TestDatabase();
    std::u16string problem;
    ASSERT_TRUE(objectdb::PlantFile::Load(file.string(), db->GetStore(), problem)) << ToUtf8(problem);
    change(db->GetStore());
    const fs::path rewritten = file.string() + ".new";
    ASSERT_TRUE(objectdb::PlantFile::SaveAll(rewritten.string(), db->GetStore(), problem)) << ToUtf8(problem);
    fs::rename(rewritten, file);
}

} // namespace lmqhosttest
