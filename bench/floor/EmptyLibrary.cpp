// An empty shared library: the floor of loading a library at all.
extern "C" __attribute__((visibility("default"))) int EmptyLibraryMarker() {
    return 0;
}
