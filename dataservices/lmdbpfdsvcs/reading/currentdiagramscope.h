#pragma once
/// CurrentDiagramScope: makes one diagram current, for the host and for Main, for the time of a
/// piece of work, and puts back what was current before when it ends, also when an exception
/// passes. Scopes nest: each restores exactly what it found. While Main has no current case, the
/// diagram's DefaultCase becomes current (Main::AdoptDiagramCase) and stays after the scope, as a
/// case a request sets does.

#include "host/lmdbquery.h"
#include "objectdb/objectdb.h"

class Main;

class CurrentDiagramScope {
public:
    /// A null diagram leaves the host's current diagram alone and empties Main's until the end.
    CurrentDiagramScope(Main& owner, LMObject* diagram);
    ~CurrentDiagramScope();
    CurrentDiagramScope(const CurrentDiagramScope&) = delete;
    CurrentDiagramScope& operator=(const CurrentDiagramScope&) = delete;

private:
    ComPtr<LMQContext> context_;
    ComPtr<LMObject> previousHostDiagram_;
    bool restoreHost_ = false;
    Main& owner_;
    ComPtr<LMObject> previousCurrentDiagram_;
};
