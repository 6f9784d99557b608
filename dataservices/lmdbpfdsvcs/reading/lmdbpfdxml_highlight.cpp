// Highlight groups: a coloured highlight of drawn items, the deleted items, and the compared
// items with their comparison values.
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "win/wintext.h"

namespace {

/// Opens a group from a new record (with Mode "Add" when asked) and answers the record, cleared.
ComPtr<ResponseRecord> OpenHighlightGroup(LMComException& scope, Main& main, BSTR group, bool addMode)
{
    ResponseWriter* writer = main.m_pWriter.Get();
    // Raised before anything is written. The later uses of m_pWriter in these helpers and their
    // callers test nothing themselves and rely on this check having passed.
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has no request in progress");
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    if (!record) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL);
    if (addMode) lmdbpfdxml::SetField(scope, record, main.Name(MainName::Mode), CComVariant(u"Add"));
    ThrowIfFailed(scope, writer->OpenGroup(group, record.Get()));
    // Mode belongs to the group's own record. Clearing here keeps it off the leaves, for which the
    // callers reuse the same record.
    ThrowIfFailed(scope, record->Clear());
    return record;
}

/// One AnnotationRef leaf per id, with what `more` adds; a refused leaf is not an error.
template <class More>
void AddAnnotationRefs(Main& main, ResponseRecord* record, const SortedIdSet& ids, More more)
{
    for (LONG id : ids) {
        // Drops what the previous leaf left behind, such as the Value of the Colour leaf or the
        // Compared value of the id before, so no leaf inherits a field.
        record->Clear();
        if (!more(record, id)) continue;
        record->SetField(main.Name(MainName::ServerReference), CComVariant(id));
        main.m_pWriter->AddElement(main.Name(MainName::AnnotationRef), record, nullptr);
    }
}

void CloseHighlightGroup(LMComException& scope, Main& main)
{
    CComBSTR any(u"");
    ThrowIfFailed(scope, main.m_pWriter->CloseGroup(any));
}

} // namespace

// Writes the Colour leaf first, with the colour as its Value, then one reference per id. An empty
// set still gives a group holding just the colour.
HRESULT LMDBPFDXML::MakeHighlightXML(const SortedIdSet& ids, LONG colour)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeHighlightXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        ComPtr<ResponseRecord> record = OpenHighlightGroup(scope, main, main.Name(MainName::Highlight), true);
        lmdbpfdxml::SetField(scope, record, main.Name(MainName::Value), CComVariant(colour));
        ThrowIfFailed(scope, main.m_pWriter->AddElement(main.Name(MainName::Colour), record.Get(), nullptr));
        AddAnnotationRefs(main, record, ids, [](ResponseRecord*, LONG) { return true; });
        CloseHighlightGroup(scope, main);
    }
    LM_CATCH_FRAME(scope)
}

// Unlike the coloured form, the group carries neither a Mode nor a Colour leaf, so the record goes
// straight from opening the group to the references.
HRESULT LMDBPFDXML::MakeHighlightXML(const SortedIdSet& ids)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeHighlightXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        CComBSTR group(u"HighlightDeleted");
        ComPtr<ResponseRecord> record = OpenHighlightGroup(scope, main, group, false);
        AddAnnotationRefs(main, record, ids, [](ResponseRecord*, LONG) { return true; });
        CloseHighlightGroup(scope, main);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeHighlightXML(const SortedIdSet& ids, LMPropertyBag* comparison)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeHighlightXML", 0, LMCE_MARK_INFO);
    try {
        Main& main = *m_pMain;
        // Tested before the group is opened, so a null bag leaves no half-written group in the
        // answer.
        if (!comparison) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        CComBSTR group(u"ComparedObjects");
        ComPtr<ResponseRecord> record = OpenHighlightGroup(scope, main, group, false);
        CComBSTR compared(u"Compared");
        AddAnnotationRefs(main, record, ids, [&](ResponseRecord* r, LONG id) {
            // The bag is keyed by the id as decimal text: id 4711 is looked up as "4711". The
            // longest LONG, "-2147483648", needs 11 characters and a terminator, so 16 are enough.
            OLECHAR key[16];
            _ltow(id, key, 10);
            CComVariant value;
            // S_FALSE (no entry) and failures alike skip the id.
            if (comparison->Read(CComVariant(key), &value) != S_OK) return false;
            r->SetField(main.Name(MainName::ServerReference), CComVariant(id));
            // The value goes out with the type the bag gave it; no conversion to text is made
            // here.
            r->SetField(compared, value);
            return true;
        });
        CloseHighlightGroup(scope, main);
    }
    LM_CATCH_FRAME(scope)
}
