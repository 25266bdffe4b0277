// The shared library the desktop's tests link: its members are the static
// libraries' own (see film-desktop/CMakeLists.txt); this file only gives it
// a source of its own.
