#pragma once
/// One plant's database as the host holds it: the class library, the store, and the COM
/// objects the host context hands to the service (LMQObjectStore, LMQClassLibrary).

#include <memory>
#include "objectdb/lmstore.h"
#include "objectdb/store.h"

namespace objectdb {

class Database {
public:
    /// An empty store over the library.
    explicit Database(std::shared_ptr<ClassLibrary> library);
    /// An empty store over a fresh copy of the repository's class library; throws
    /// std::runtime_error when the file cannot be read.
    static std::unique_ptr<Database> CreateDefault();

    ClassLibrary& Library() const { return *library_; }
    Store& GetStore() const { return *store_; }
    std::shared_ptr<Store> SharedStore() const { return store_; }
    ComPtr<LMQObjectStore> ObjectStore() const;
    ComPtr<LMQClassLibrary> ClassLibraryObject() const;

private:
    std::shared_ptr<ClassLibrary> library_;
    std::shared_ptr<Store> store_;
};

} // namespace objectdb
