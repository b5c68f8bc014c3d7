// Anchors the library while its parts are added.
namespace qmx {
int signalCoreAnchor();
int signalCoreAnchor() { return 0; }
} // namespace qmx
