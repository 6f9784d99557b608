#pragma once
/// Forward declarations of the object database's interfaces that the host's interfaces pass
/// around. The database declares them in its own headers (objectdb/); the host's headers only
/// name them, so the service can include either side without pulling the other in.

struct LMObject;
struct LMAttribute;
struct LMClass;
struct LMQObjectStore;
struct LMQClassLibrary;
struct LMQTrigger;
