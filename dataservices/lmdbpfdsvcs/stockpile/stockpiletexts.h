#pragma once
/// The stockpile's organisations and its built-in XML definitions: the Stockpile text that lists
/// the organisations, the Organisation text of each class organisation (its views, answered when
/// no site file applies) and the StockpileViewTabs text (the views' object classes, read when a
/// site names no view tabs file or it cannot be read). The view names of the Organisation texts
/// are exactly those of the StockpileViewTabs text, so a FilterName the client got from either
/// can be looked up in it.

#include "com/bstr.h"

/// The two organisations built from the database, each with one view per object of its class.
inline constexpr const OLECHAR* kByDiagram = u"By Diagram";
inline constexpr const OLECHAR* kByPlotArea = u"By Plot Area";

/// A class organisation: fixed views, each standing for a set of object classes.
struct ClassOrganisation {
    const OLECHAR* name;
    /// The DrawingItemView of the view tabs that holds its views.
    const OLECHAR* drawingItemView;
    /// Its built-in Organisation text.
    const OLECHAR* builtInText;
    /// Whether its object lists leave out the objects drawn on a diagram.
    bool undrawnOnly;
};

/// The four class organisations, in the order ListViews tries them.
extern const ClassOrganisation kClassOrganisations[4];

/// The Stockpile element with the six organisations (315 UTF-16 units).
extern const OLECHAR kStockpileText[];

/// The built-in stockpile view tabs: DrawingItemView "ByObject" and "ByUOObject" with their
/// views and each view's FilterClass names (2,258 UTF-16 units).
extern const OLECHAR kStockpileViewTabsText[];
