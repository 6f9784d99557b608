#pragma once
/// The module's type library: its identity, the coclass Main and its dual interface
/// ILMDBPFDSvcsMain, as scripts and the host see them.

#include "com/dispatch.h"

/// The type library "LMDBPFDSvcs", version 38.0.
inline constexpr GUID LIBID_LMDBPFDSvcs = MakeGuid("{2B3E5A71-8C4D-4F19-A6E2-7D1F0B9C3E58}");
inline constexpr WORD kLMDBPFDSvcsMajorVersion = 38;
inline constexpr WORD kLMDBPFDSvcsMinorVersion = 0;
/// The coclass Main, created by the ProgIDs "LMDBPFDSvcs.Main" and "LMDBPFDSvcs.Main.380".
inline constexpr CLSID CLSID_Main = MakeGuid("{5E8A2C44-1B7F-4D63-9E05-3A6C8F2D7B19}");

/// The automation interface of Main, for scripts and the host.
struct ILMDBPFDSvcsMain : ComInterface<IDispatch, MakeGuid("{9A4F1E37-62C8-4B0D-8E5A-F13D7C20B6A4}")> {
    /// Tells open diagrams that a new object was created on them.
    virtual HRESULT UpdateDiagramsWithNewObject(IDispatch* pObject) = 0;
    virtual HRESULT CreateDocumentSet(BSTR strName, VARIANT vBasedOnId, IDispatch** ppNewDocumentSet) = 0;
    virtual HRESULT CreateDiagram(BSTR strName, VARIANT vCaseId, VARIANT vSheetWidth, VARIANT vSheetHeight,
                                  VARIANT vSheetSize, VARIANT vDocumentSet, IDispatch** ppNewDiagram) = 0;
    /// Tells open diagrams that an object shown on them was modified.
    virtual HRESULT UpdateDiagramsWithObject(VARIANT vObjectID) = 0;
    virtual HRESULT TransferDataOnTemplate(BSTR strTemplateName, VARIANT vTemplateID, VARIANT vSourceID) = 0;
    virtual HRESULT ListDrawingTemplates(BSTR* strTemplateDoc) = 0;
    virtual HRESULT PackageImport(VARIANT_BOOL bStarted, VARIANT vDiagramId, VARIANT_BOOL bUseExisting,
                                  VARIANT_BOOL bFastImport) = 0;
    virtual HRESULT LinkFlowsheets(VARIANT vSheetConnector1Id, VARIANT vDiagram1Id, VARIANT vSheetConnector2Id,
                                   VARIANT vDiagram2Id) = 0;
    virtual HRESULT ChangeDiagramDimensionSet(BSTR bsNewDimension) = 0;
};

/// The library's, the interface's and the coclass's facts (names, DISPIDs, help strings).
extern const TypeLibraryFacts kLMDBPFDSvcsLibrary;
extern const TypeFacts kILMDBPFDSvcsMainFacts;
extern const TypeFacts kMainClassFacts;
