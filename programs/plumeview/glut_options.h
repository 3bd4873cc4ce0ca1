// GLUT's options on the viewer's command line, read as glutInit reads them,
// so that the X11 layer opens the display the window will be on. Nothing
// here calls GLUT, GL or X11 (target plumeview_lib).
//
// glutInit walks every argument after the program's name, matching whole
// words only: "-display" and "-geometry" take the next argument as their
// value, whatever it is (another option, "--" or a name); "-direct",
// "-indirect", "-iconic", "-gldebug" and "-sync" take none, and any other
// word is left alone. The last "-display" names the display; without one
// glutInit opens the one DISPLAY names. An option that takes a value and is
// the last argument makes glutInit end the process, with a message of its
// own and status 1, before it opens any display.
#pragma once

struct GlutDisplay {
    // The value of the last "-display"; null for the display DISPLAY names.
    const char* name;
    // False when glutInit refuses the command line (see above): then it
    // opens nothing, and `name` is null.
    bool accepted;
};

GlutDisplay glut_display(int argc, const char* const* argv);
