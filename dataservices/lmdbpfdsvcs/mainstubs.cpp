// Members of Main that belong to subsystems not built yet: the automation methods answer
// E_NOTIMPL.
// Each subsystem takes its members out of here when it is built.
#include "main.h"
