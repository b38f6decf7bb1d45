// stamptrails: the effect without the host. Renders shots (footage, keyed parameters and
// masks) through the render core or the plug-in's entry point, into image and movie files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>

#include "host/plugin_info.h"
#include "renderer/cli_options.h"
#include "renderer/console.h"
#include "renderer/errors.h"
#include "renderer/panel.h"
#include "renderer/progress.h"
#include "renderer/render_job.h"
#include "renderer/shot.h"
#include "renderer/signals.h"
#include "renderer/slurm_status.h"
#include "renderer/slurm_submit.h"

namespace {

// Prints the message after the program's name on the console stream and returns the status, so
// callers can return it as the exit code.
int fail(int status, const std::string& message) {
    std::fprintf(mst::console(), "stamptrails: %s\n", message.c_str());
    return status;
}

int run(int argc, char** argv) {
    // The options are made from the plug-in's own declarations.
    const mst::Panel panel = mst::Panel::declare();

    CLI::App app{std::string(mst::PLUGIN_DESCRIPTION) +
                     "\nRenders the effect on image files and movies without the host.",
                 "stamptrails"};
    app.set_version_flag("--version", std::string(mst::PLUGIN_NAME) + " " +
                                          std::to_string(mst::VERSION_MAJOR) + "." +
                                          std::to_string(mst::VERSION_MINOR) + "." +
                                          std::to_string(mst::VERSION_BUGFIX));
    // Running stamptrails with no subcommand is a parse error, which the ParseError handler below
    // turns into the usage exit status.
    app.require_subcommand(1);
    app.get_formatter()->column_width(34);

    CLI::App* render = app.add_subcommand(
        "render", "render one frame or a shot's frames (every option has the panel's default)");
    // render and farm slurm fill separate CommandLine values from the same panel options, so each
    // subcommand reads only what was given to it.
    mst::CommandLine line;
    mst::addRenderOptions(*render, panel, line);
    CLI::App* params = app.add_subcommand(
        "params", "print the effect's parameter panel as the plug-in declares it");

    CLI::App* farm = app.add_subcommand("farm", "render a shot on a render farm's scheduler");
    farm->require_subcommand(1);
    CLI::App* slurm = farm->add_subcommand(
        "slurm",
        "submit a shot to Slurm as one array job, a task per chunk of frames; prints "
        "the job id (the shot as render takes it: --shot FILE and/or its options)");
    mst::CommandLine farmLine;
    mst::addRenderOptions(*slurm, panel, farmLine);
    mst::SlurmOptions slurmOptions;
    const char* const SLURM_GROUP = "Slurm";
    slurm->add_option("--chunk", slurmOptions.chunk, "frames a task renders [default 10]")
        ->group(SLURM_GROUP);
    slurm->add_option("--partition", slurmOptions.partition, "sbatch --partition")
        ->group(SLURM_GROUP);
    slurm
        ->add_option("--time-limit", slurmOptions.timeLimit,
                     "sbatch --time, a task's time limit (--time is the effect's Time)")
        ->group(SLURM_GROUP);
    slurm
        ->add_option("--mem", slurmOptions.mem,
                     "sbatch --mem [default: estimated from the frame's size and depth]")
        ->group(SLURM_GROUP);
    slurm
        ->add_option("--job-name", slurmOptions.jobName,
                     "the job's name [default: the shot file's name]")
        ->group(SLURM_GROUP);
    slurm
        ->add_option("--farm-dir", slurmOptions.farmDir,
                     "where the frozen shot, the batch script, the logs and the tasks' status "
                     "go [default: stamptrails-farm beside the output]")
        ->group(SLURM_GROUP);
    // Because extra arguments are not allowed, each --sbatch takes one value; more sbatch
    // arguments are given by repeating the option.
    slurm
        ->add_option("--sbatch", slurmOptions.sbatchArgs,
                     "one more sbatch argument, as --sbatch=--account=fx (repeatable)")
        ->group(SLURM_GROUP)
        ->allow_extra_args(false);
    CLI::App* status = farm->add_subcommand(
        "status", "frames of a submitted job done, running, queued, failed and missing");
    std::string jobId;
    std::string statusFarmDir;
    status->add_option("JOBID", jobId, "the job id farm slurm printed")->required();
    status->add_option("--farm-dir", statusFarmDir,
                       "the job's farm folder [default: found from the job id]");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(mst::EXIT_USAGE, std::string(e.what()) + " (see stamptrails --help)");
    }

    // Subcommands are tested in turn. Since exactly one top-level subcommand is required, reaching
    // the end of these tests means render was given.
    if (params->parsed()) {
        std::cout << mst::panelTable(panel);
        return 0;
    }
    if (status->parsed()) {
        mst::printSlurmStatus(jobId, statusFarmDir, panel);
        return 0;
    }
    if (slurm->parsed()) {
        // Unlike render, the farm path resolves the shot with false in place of whether standard
        // error is a terminal.
        const mst::Shot shot =
            mst::resolveShot(mst::documentFromCommandLine(farmLine, panel), panel, false);
        slurmOptions.dryRun = farmLine.dryRun;
        // Without --shot the job is named stamptrails; otherwise it takes the shot file's name
        // without its folder and extension, so shots/intro.json gives intro.
        const std::string name = farmLine.shotFile.empty()
                                     ? "stamptrails"
                                     : std::filesystem::path(farmLine.shotFile).stem().string();
        mst::submitToSlurm(shot, name, slurmOptions);
        return 0;
    }
    mst::Shot shot =
        mst::resolveShot(mst::documentFromCommandLine(line, panel), panel, mst::stderrIsTerminal());
    // The dry-run flag is copied onto the resolved shot so runShot can see it.
    shot.dryRun = line.dryRun;
    // Prints the resolved shot as JSON indented by two spaces and renders nothing.
    if (line.printShot) {
        std::cout << mst::shotToJson(shot).dump(2) << '\n';
        return 0;
    }
    mst::runShot(shot);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Quiets the libraries before any option parsing or rendering starts.
    mst::keepLibrariesQuiet();
    try {
        // Each kind of error maps to its own exit status. An interruption exits with 128 plus the
        // signal number, so SIGINT (2) gives 130.
        return run(argc, argv);
    } catch (const mst::UsageError& e) {
        return fail(mst::EXIT_USAGE, e.what());
    } catch (const mst::RunError& e) {
        return fail(mst::EXIT_FAILURE_RUN, e.what());
    } catch (const mst::Interrupted& e) {
        return fail(128 + e.signal(), std::string("stopped by ") + sigabbrev_np(e.signal()) +
                                          ": finished frames are kept, no partial file was left");
    } catch (const std::bad_alloc&) {
        return fail(mst::EXIT_FAILURE_RUN, "out of memory");
    } catch (const std::exception& e) {
        return fail(mst::EXIT_FAILURE_RUN, e.what());
    }
}
