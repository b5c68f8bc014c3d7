// Anchors the library while its parts are added.
namespace qmx {
int linkCoreAnchor();
int linkCoreAnchor() { return 0; }
} // namespace qmx
