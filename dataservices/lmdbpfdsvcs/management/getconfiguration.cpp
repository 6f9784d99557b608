// "RadAzuConfig::GetConfiguration": how the environment is set up for the requesting user (the
// kind of project, the symbol folder, the style of items that may not be edited, the drawing
// privileges held). The request text is not read.
#include "main.h"
#include "management/managementinternal.h"
#include "reading/responserecordwriter.h"
#include "requests.h"
#include "rules/lmdbpfdutils_review.h"

namespace {

/// What the host tells of the user and the environment, read before anything is written.
struct Environment {
    CComBSTR symbolPath;
    CComBSTR nonEditableStyle; ///< null when the host has no such setting
    bool subProject = false;
    LONG asBuilt = 0;
};

Environment ReadEnvironment(LMComException& scope, Main& main)
{
    LMQContext* context = lmmanagement::HostContext(scope, main);
    Environment environment;
    ComPtr<LMQSettings> settings;
    ThrowIfFailed(scope, context->GetSettings(&settings));
    ThrowIfFailed(scope, settings->GetPath(CComBSTR(u"SymbolPath"), &environment.symbolPath));
    ThrowIfFailed(scope, settings->GetValue(CComBSTR(u"RadAzu::NonEditableStyle"), &environment.nonEditableStyle));
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, context->GetCurrentClient(&client));
    ComPtr<LMQProject> project;
    ThrowIfFailed(scope, client->GetCurrentProject(&project));
    ComPtr<LMObject> parent;
    ThrowIfFailed(scope, project->GetParent(&parent));
    ThrowIfFailed(scope, project->GetAsBuilt(&environment.asBuilt));
    environment.subProject = parent != nullptr;
    return environment;
}

const OLECHAR* ProjectStatus(const Environment& environment)
{
    if (environment.subProject) return u"SubProject";
    return environment.asBuilt >= 1 ? u"AsBuilt" : u"Project";
}

/// The privileges reported, in the answer's order: the one tested and the name written.
struct ReportedPrivilege {
    MainName tested;
    const OLECHAR* answerName;
};
constexpr ReportedPrivilege kReportedPrivileges[] = {
    {MainName::AuthorDrawing, u"DRAWING_APPLICATION_AUTHOR"},
    {MainName::ViewDrawing, u"DRAWING_APPLICATION_READER"},
    {MainName::MarkupDrawing, u"DRAWING_APPLICATION_MARKUP"},
    {MainName::ExportDrawing, u"DRAWING_APPLICATION_EXPORT"},
    {MainName::LockAttribute, u"LockAttribute"},
    {MainName::SecureAttribute, u"SecureAttribute"},
    {MainName::IssueDocument, u"IssueDocument"},
    {MainName::CheckDocument, u"CheckDocument"},
};

void WritePrivilege(Main& main, const OLECHAR* answerName)
{
    ResponseRecordWriter::SetString(main, main.Name(MainName::Name), answerName);
    ResponseRecordWriter::Commit(main, main.Name(MainName::Privilege));
}

/// The setting holds ready attribute text from the host's administrator: it is written unescaped.
void WriteNonEditableStyle(LMComException& scope, ResponseWriter* writer, BSTR style)
{
    const CComBSTR open(u"<NonEditableStyle "), close(u" />");
    for (BSTR piece : {open.m_str, style, close.m_str})
        ThrowIfFailed(scope, writer->WriteText(piece));
}

} // namespace

HRESULT LMDBPFDSvcs::GetConfiguration(Main& main, BSTR)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::GetConfiguration", [&](LMComException& scope) {
        const Environment environment = ReadEnvironment(scope, main);

        ResponseRecordWriter::SetString(main, main.Name(MainName::ProjectStatus), ProjectStatus(environment));
        ResponseRecordWriter::Open(main);
        ResponseWriter* writer = main.m_pWriter.Get();
        ThrowIfFailed(scope, writer->OpenGroup(main.Name(MainName::Configuration), main.m_pHeldRecord.Get()));
        main.m_pHeldRecord->Clear();

        ResponseRecordWriter::SetString(main, main.Name(MainName::Path), environment.symbolPath);
        ResponseRecordWriter::Commit(main, main.Name(MainName::SymbolLibrary));
        if (!environment.nonEditableStyle.IsNull()) WriteNonEditableStyle(scope, writer, environment.nonEditableStyle);

        for (const ReportedPrivilege& privilege : kReportedPrivileges)
            if (HasGlobalPrivilege(main, main.Name(privilege.tested))) WritePrivilege(main, privilege.answerName);
        if (environment.subProject || environment.asBuilt == 0) WritePrivilege(main, main.Name(MainName::CreateObject));

        ThrowIfFailed(scope, writer->CloseGroup(main.Name(MainName::Configuration)));
        return S_OK;
    });
}
