#pragma once
/// One check of a whole plant: the relations every reader of the plant relies on, read from the
/// store, and every diagram in each of its states paged through the service. It walks the plant
/// once (linear in its objects) and pages each diagram once; it runs on no request's path, but
/// after a session (`lmqhost --check`), after each input of the fuzz targets that send requests
/// and in the tests. Each finding is one line naming the invariant broken and the objects that
/// break it; a sound plant gives none.

#include <functional>
#include <set>
#include <string>
#include <vector>
#include "hostimpl/host.h"
#include "objectdb/modelrules.h"
#include "objectdb/store.h"

namespace plantcheck {

/// The review states a diagram may hold, each in its own frame, with the Status that opens it.
struct FrameState {
    const char16_t* attribute;
    int status;
};
constexpr FrameState kFrameStates[] = {
    {u"CurrentSchematic", 1}, {u"SubmittedSchematic", 2}, {u"CheckedSchematic", 3}, {u"IssuedSchematic", 4}};

/// The broken invariants, one line each, in the order found.
using Findings = std::vector<std::string>;

/// Serves one request of the check (a reading request of the client the caller chooses).
using Caller = std::function<lmhost::CallResult(const std::u16string& request, const std::u16string& text)>;

/// The relations of the plant as the store holds them.
Findings CheckRelations(const objectdb::Store& store);
/// The same, each finding with the rule of the object model that told it (none for a kind the
/// class library's attribute declarations state).
objectdb::Findings CheckRelationsByRule(const objectdb::Store& store);

/// The diagrams to page: the ids of some (pagereach.h), or none for every diagram.
using PagedDiagrams = const std::set<objectdb::ObjectId>*;

/// Every diagram (or each of `only`) in each state it holds (current, submitted, checked, issued)
/// opened whole through `call`: each must answer success with no error message. The requests may
/// write what a reading request writes (the caller's viewer rows, a legacy markup moved); a
/// caller that must keep the plant as it was rolls them back.
Findings CheckPaging(const objectdb::Store& store, const Caller& call, PagedDiagrams only = nullptr);

/// Both, the paging in a transaction of the store that is rolled back, so that the plant is left
/// as found: the host must have no saver then (nothing the paging writes may be saved). The
/// requests are served for the client `client` (one undeclared holds every privilege), whose
/// session is ended afterwards. `only` as for CheckPaging.
Findings CheckPlant(lmhost::Host& host, const std::u16string& client = u"plantcheck", PagedDiagrams only = nullptr);

} // namespace plantcheck
