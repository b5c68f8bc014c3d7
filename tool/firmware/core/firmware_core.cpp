// Anchors the library while its parts are added.
namespace qmx {
int firmwareCoreAnchor();
int firmwareCoreAnchor() { return 0; }
} // namespace qmx
