// The state of one import: its units, lists, registered objects, savepoints and skip report.
#include <algorithm>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

// Looks the text up without regard to letter case, so "MM" works like "mm". Null and empty text
// both mean millimetres. For an unknown unit the divisor is left unchanged and the answer is
// false.
bool UnitsDivisor(const OLECHAR* units, double* divisor)
{
    struct Unit {
        const OLECHAR* text;
        double divisor;
    };
    static constexpr Unit kUnits[] = {
        {u"", kMillimetreDivisor},    {u"mm", kMillimetreDivisor}, {u"Millimetre", kMillimetreDivisor},
        {u"Millimeter", kMillimetreDivisor}, {u"in", kInchDivisor}, {u"inch", kInchDivisor},
        {u"m", kMetreDivisor},        {u"Metre", kMetreDivisor},   {u"Meter", kMetreDivisor},
    };
    const OLECHAR* text = units ? units : u"";
    for (const Unit& unit : kUnits)
        if (_wcsicmp(text, unit.text) == 0) {
            *divisor = unit.divisor;
            return true;
        }
    return false;
}

// Appends the pieces between semicolons to what the list already holds. Empty pieces are dropped
// and blanks are kept: "a;; b" adds "a" and " b".
void SplitList(const OLECHAR* text, std::vector<std::u16string>& list)
{
    std::u16string_view rest(text ? text : u"");
    while (!rest.empty()) {
        size_t end = rest.find(u';');
        std::u16string_view piece = rest.substr(0, end);
        if (!piece.empty()) list.emplace_back(piece);
        // The last piece has no semicolon after it. Without this exit, npos + 1 would wrap round
        // to 0, nothing would be removed and the loop would not end.
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

void SkipReport::Add(std::u16string_view element, std::u16string_view reason, std::u16string_view key)
{
    // The line break keeps the two parts apart; joined directly, "ab" with "c" and "a" with "bc"
    // would share one entry.
    std::u16string id = std::u16string(element) + u"\n" + std::u16string(reason);
    // The index stores positions in kinds_, which keeps the order of first appearance for
    // Messages. The size is the position a new kind is about to take; for a known kind the stored
    // position is used.
    auto [place, added] = index_.try_emplace(id, kinds_.size());
    if (added) kinds_.push_back({std::u16string(element), std::u16string(reason), {}, 0});
    Kind& kind = kinds_[place->second];
    // Only the first kKeysNamed keys are kept, which bounds the message length, while the count
    // goes on for every skip.
    if (kind.keys.size() < kKeysNamed) kind.keys.emplace_back(key);
    ++kind.count;
}

std::vector<std::u16string> SkipReport::Messages() const
{
    std::vector<std::u16string> messages;
    for (const Kind& kind : kinds_) {
        std::string count = std::to_string(kind.count);
        std::u16string text = u"Skipped " + std::u16string(count.begin(), count.end()) + u" " + kind.element +
                              (kind.count == 1 ? u" element (" : u" elements (") + kind.reason + u"): ";
        for (size_t i = 0; i < kind.keys.size(); ++i)
            text += (i ? u", " : u"") + kind.keys[i];
        // The count exceeds the kept keys once the limit is reached: 5 skips with 3 kept keys end
        // in ", and 2 more".
        if (kind.count > kind.keys.size()) {
            std::string more = std::to_string(kind.count - kind.keys.size());
            text += u", and " + std::u16string(more.begin(), more.end()) + u" more";
        }
        messages.push_back(std::move(text));
    }
    return messages;
}

void NameCounts::Add(std::u16string_view name)
{
    // Names are counted in their shortened form, so two long names that agree in their first
    // kNameLength characters share one count.
    std::u16string shown(name.substr(0, kNameLength));
    if (name.size() > kNameLength) shown += u"...";
    auto [place, added] = index_.try_emplace(shown, names_.size());
    if (added) names_.emplace_back(shown, 0);
    ++names_[place->second].second;
    ++total_;
}

std::u16string NameCounts::Text() const
{
    auto number = [](size_t n) {
        std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    std::u16string text;
    for (size_t i = 0; i < names_.size() && i < kNamesTold; ++i)
        text += (i ? u", " : u"") + names_[i].first + u" (" + number(names_[i].second) + u")";
    // This remainder counts further distinct names, not their occurrences; Total covers the
    // occurrences.
    if (names_.size() > kNamesTold) text += u", and " + number(names_.size() - kNamesTold) + u" more";
    return text;
}

void ImportState::RegisterObject(LMObject* object)
{
    CComBSTR name = GetObjectName(object);
    if (name.Length()) {
        std::u16string folded = FoldObjectName(name.View());
        // The first object of a name keeps it, and later ones cannot be found by it. The stored
        // index is the current size, so this must run before the object is appended. firstNames_
        // takes only names newly added, which lets a rollback leave an earlier object's name
        // alone.
        if (objectsByName.try_emplace(folded, importedObjects.size()).second) firstNames_.push_back(std::move(folded));
    }
    // Objects without a name are kept too, as NameImportedObjects goes through this list.
    importedObjects.emplace_back(object);
}

// Folds the name the same way as RegisterObject does. The pointer is borrowed from
// importedObjects, so a caller that must outlast a rollback needs its own reference.
LMObject* ImportState::FindImported(std::u16string_view name) const
{
    if (name.empty()) return nullptr;
    auto found = objectsByName.find(FoldObjectName(name));
    return found == objectsByName.end() ? nullptr : importedObjects[found->second].Get();
}

void ImportState::RegisterId(LONG id)
{
    // Only an id new to the set is appended, so importedIds has no duplicates and its tail holds
    // exactly the ids added since an earlier size.
    if (registeredIds_.Insert(id)) importedIds.push_back(id);
}

void ImportState::DropRegisteredSince(size_t objects, size_t ids, size_t sheetConnectorCount)
{
    // A sheet connector rolled back links nothing: its OID goes with it, so that an id the
    // store hands out again is not taken for it.
    for (size_t i = sheetConnectorCount; i < sheetConnectors.size(); ++i) {
        sheetConnectors[i].crossPage->removeAttribute(CComBSTR(u"OID"));
        // The result of the removal is ignored, so any error information it left on the thread is
        // cleared.
        SetErrorInfo(0, nullptr);
    }
    sheetConnectors.resize(sheetConnectorCount);
    // Names are noted in the order registered: the dropped objects' are the last ones.
    while (!firstNames_.empty() && objectsByName.at(firstNames_.back()) >= objects) {
        // With objects = 5, names at index 5 and above go and the loop stops at the first one
        // below. The map entry is erased first because its key is read from the list's last
        // element.
        objectsByName.erase(firstNames_.back());
        firstNames_.pop_back();
    }
    importedObjects.resize(objects);
    if (importedIds.size() == ids) return;
    // The ids are copied before the list is cut, then sorted, since they stand in order of
    // registration and RemoveAscending takes them ascending.
    std::vector<LONG> dropped(importedIds.begin() + static_cast<std::ptrdiff_t>(ids), importedIds.end());
    importedIds.resize(ids);
    std::sort(dropped.begin(), dropped.end());
    registeredIds_.RemoveAscending(dropped.data(), static_cast<ULONG>(dropped.size()));
}

namespace {

/// The Desc of a failure's "<LMError" description (its own text when it is no such element),
/// else the system's text of hr.
std::u16string FailureText(HRESULT hr, const CComBSTR& description)
{
    CComBSTR desc;
    if (description.Length() && SUCCEEDED(MergeLMErrorDescription(description, &desc)) && desc.Length())
        return std::u16string(desc.View());
    return std::u16string(FormatSystemMessage(hr).View());
}

CComBSTR DescriptionOf(IErrorInfo* info)
{
    CComBSTR description;
    if (info) info->GetDescription(&description);
    return description;
}

} // namespace

// Runs one element's import as a unit: either all it did stays, or the store and the lists here
// return to where they were, the failure goes into the skip report and the caller carries on with
// the next element. Failures of the savepoint calls themselves are raised instead.
void ImportState::RunElement(std::u16string_view elementName, std::u16string_view key, const std::function<void()>& import,
                             std::u16string_view failed)
{
    LMTraceScope scope(u"LMDBPFDSvcs::RunElement", 2);
    LONG mark = 0;
    ThrowIfFailed(scope, savepoints->MarkSavepoint(&mark));
    // These sizes must be taken before the import runs, as DropRegisteredSince cuts the lists back
    // to them.
    const size_t objects = importedObjects.size(), ids = importedIds.size(), made = sheetConnectors.size();
    HRESULT failure = S_OK;
    CComBSTR description;
    try {
        import();
    } catch (const LMComException& caught) {
        failure = caught.hr;
        description = DescriptionOf(caught.errorInfo.Get());
    } catch (const _com_error& caught) {
        failure = caught.Error();
        description = caught.Description();
    }
    if (SUCCEEDED(failure)) {
        ThrowIfFailed(scope, savepoints->ReleaseSavepoint(mark));
        return;
    }
    // The failure's description has been copied by now, so the thread's error information can be
    // cleared and does not show up in a later call.
    SetErrorInfo(0, nullptr);
    std::u16string reason = std::u16string(failed) + u": " + FailureText(failure, description);
    ThrowIfFailed(scope, savepoints->RollbackToSavepoint(mark));
    // The mark is released after a rollback as well as after success, so no savepoint of this
    // element is left open.
    ThrowIfFailed(scope, savepoints->ReleaseSavepoint(mark));
    DropRegisteredSince(objects, ids, made);
    skipped.Add(elementName, reason, key);
}

} // namespace LMDBPFDSvcs
