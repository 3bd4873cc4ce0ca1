// The simulation's run in the 2D frame: its start from the settings taken,
// and one cycle (input, the program's hook, the two solver steps). No GLUT
// or GL here.
#include "demo2d/demo2d.h"

bool start_simulation() {
    const DemoVariant& variant = *demo.variant;
    demo.show_velocity = variant.velocity_shown_at_start;
    if (!allocate_fields()) return false;
    demo.solver = default_solver(demo.N);
    variant.prepare();
    clear_fields();
    variant.after_start();
    return true;
}

void simulate_cycle() {
    const DemoVariant& variant = *demo.variant;
    gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
    variant.before_step(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
    step_velocity(demo.solver, demo.fields.vel_x, demo.fields.vel_y, demo.fields.vel_x_src,
                  demo.fields.vel_y_src, demo.visc, demo.dt);
    variant.scalar_step(demo.solver, demo.fields.density, demo.fields.density_src,
                        demo.fields.vel_x, demo.fields.vel_y, demo.diff, demo.dt);
}
