// zvrecgen: writes a synthetic raw recording of a described scene.
//
//   zvrecgen [--scene FILE] [key=value ...]
//
// The scene file holds key=value lines (# starts a comment); settings on the
// command line follow it and win. Keys: out, kind (raw or out), program, start-unix, pings,
// interval, seed, channels (kHz list), samples, sample-interval, single-beam,
// sound-velocity, water-temperature, bottom, bottom-swing, bottom-period, bottom-sv,
// school-depth, school-height, school-first, school-last, school-sv, targets,
// target-ts, sphere-ts, sphere-range, sphere-grid, sphere-span, beam-along,
// beam-athwart, sens-along, sens-athwart, offset-along, offset-athwart,
// noise, pinger-period (s, 0: no pinger), pinger-depth (m), pinger-drift
// (m a ping), pinger-pulse (s), pinger-level (dB), lat, lon (negative: south,
// west), speed, course, gll, llq (grid sentences), nofix-first, nofix-last
// (pings without a fix), annotate-every, svp-kind, svp (depth:velocity;...),
// heave, roll, pitch, tide.
#include "sim/recgen/RecordingGenerator.h"
#include "sim/support/SimCommandLine.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The scene file's settings into the scene; why not, when they cannot be.
std::string ApplySceneFile(zv::recgen::SRecGenScene& scene, const std::string& path)
{
    std::ifstream f(path);
    if (!f)
        return "cannot read scene file " + path;
    std::stringstream text;
    text << f.rdbuf();
    std::string error;
    if (!zv::recgen::ApplySceneText(scene, text.str(), &error))
        return path + ": " + error;
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    zv::recgen::SRecGenScene scene;
    CSimCommandLine line("zvrecgen", "usage: zvrecgen [--scene FILE] [key=value ...]\n");
    line.Checked("--scene", [&scene](const std::string& path) { return ApplySceneFile(scene, path); });
    line.Others([&scene](const std::string& setting) {
        std::string error;
        return zv::recgen::ApplySetting(scene, setting, &error) ? std::string() : error;
    });
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    std::string error;
    zv::recgen::CRecordingGenerator gen(scene);
    zv::recgen::SRecGenSummary sum;
    if (!gen.Write(gen.Scene().outFile, &sum, &error)) {
        std::fprintf(stderr, "zvrecgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d pings, %d sample datagrams, %d depth datagrams, %d sentences, %d annotations, %llu bytes\n",
                gen.Scene().outFile.c_str(), sum.pings, sum.sampleDatagrams, sum.depthDatagrams, sum.sentences,
                sum.annotations, static_cast<unsigned long long>(sum.bytes));
    return 0;
}
