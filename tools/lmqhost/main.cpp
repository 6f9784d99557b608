// lmqhost: the command-line host of the diagram data service. Until the request map exists it
// only describes how it will be called.
#include <cstdio>
#include <cstring>

namespace {
const char kUsage[] =
    "usage: lmqhost [--db FILE] [--save] [--client ID] [--setting KEY=VALUE]... [--templates DIR] [--trace]\n"
    "               REQUEST-NAME [REQUEST-FILE|-]\n"
    "       lmqhost [--db FILE] [--save] --script FILE\n"
    "Serves one request (the answer document on standard output) or a session of requests from\n"
    "several clients (a transcript on standard output). Without --db it serves the bundled sample\n"
    "plant database, read-only.\n";
}

int main(int argc, char** argv)
{
    bool help = argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs(kUsage, help ? stdout : stderr);
    return help || argc == 1 ? 0 : 2;
}
