// Placeholder until the viewer control lands.
namespace viewer {
int placeholder() { return 0; }
} // namespace viewer
