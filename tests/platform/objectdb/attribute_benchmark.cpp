// Attribute reads cost the same with 1k or 100k objects: objects by id and values by class
// slot are both direct lookups.
#include <benchmark/benchmark.h>
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/objectdb.h"

namespace {

void AttributeRead(benchmark::State& state)
{
    auto db = objectdb::Database::CreateDefault();
    objectdb::Builder build(db->GetStore());
    objectdb::ObjectId schematic = build.Create(u"Schematic");
    objectdb::ObjectId last = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        last = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        build.Set(last, u"X", CComVariant(static_cast<double>(i)));
    }
    ComPtr<LMObject> o;
    db->ObjectStore()->GetObject(last, &o);
    CComVariant a;
    o->GetAttribute(CComBSTR(u"X"), CComVariant(), &a);
    ComPtr<LMAttribute> x = QueryTo<LMAttribute>(a.pdispVal);
    for (auto _ : state) {
        CComVariant v;
        x->GetValue(CComVariant(), CComVariant(), &v);
        benchmark::DoNotOptimize(v.dblVal);
    }
}
BENCHMARK(AttributeRead)->Arg(1000)->Arg(100000);

} // namespace
