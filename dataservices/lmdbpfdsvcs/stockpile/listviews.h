#pragma once
/// "RadAzuStockpile::ListViews": the views of one organisation. The two database organisations
/// list one view per diagram or plot area; a class organisation lists the views of its
/// DrawingItemView in the site's view tabs file, or its built-in Organisation text when no file
/// is configured or the file cannot be read.

#include "com/bstr.h"

class Main;

namespace LMDBPFDSvcs {
/// The views of the DrawingItemView named drawingItemView (ignoring case) of the view tabs file,
/// as records in a group named organisation. S_OK when it wrote the group or the file has no
/// such DrawingItemView; E_FAIL without a description when the file cannot be read or parsed;
/// any other failure with its error object.
HRESULT getClassViews(Main& main, BSTR organisation, BSTR filePath, const OLECHAR* drawingItemView);
/// One view per diagram ("By Diagram") or plot area ("By Plot Area") of the database.
HRESULT getDiagramViews(Main& main);
HRESULT getPlotAreaViews(Main& main);
} // namespace LMDBPFDSvcs
