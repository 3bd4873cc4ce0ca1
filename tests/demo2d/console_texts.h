// The frame's console texts as the tests expect them, byte for byte.
#pragma once

#include <string>

inline std::string usage_for(const std::string& program) {
    return "usage : " + program +
           " N dt diff visc force source\n"
           "where:\n"
           "\t N      : grid resolution\n"
           "\t dt     : time step\n"
           "\t diff   : diffusion rate of the density\n"
           "\t visc   : viscosity of the fluid\n"
           "\t force  : scales the mouse movement that generate a force\n"
           "\t source : amount of density that will be deposited\n";
}

// The help text up to the clear line; a program's extra line and the quit
// line follow.
inline const std::string HELP_HEAD =
    "\n\nHow to use this demo:\n\n"
    "\t Add densities with the right mouse button\n"
    "\t Add velocities with the left mouse button and dragging the mouse\n"
    "\t Toggle density/velocity display with the 'v' key\n"
    "\t Clear the simulation by pressing the 'c' key\n";
inline const std::string DRAGBLOCK_LINE = "\t Move the Object by grabbing it with the mouse\n";
inline const std::string HELP_QUIT = "\t Quit by pressing the 'q' key\n";
