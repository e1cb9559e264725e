// Compiled target files: the versioned sections the tracker reads for one printed picture.
#include "backends/vision/target_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static fuzz::ScratchFile scratch("fuzz.target");
    const Result<vision::CompiledTarget> r = vision::readTargetFile(scratch.write(data, size));
    fuzz::expectResult(r);
    if (!r)
        return 0;
    // What the tracker relies on once a file has read cleanly.
    const vision::CompiledTarget& t = r.value();
    fuzz::expect(!t.name.empty(), "a target has a name");
    fuzz::expect(t.printedWidthMm > 0.0, "a target has a printed width");
    fuzz::expect(!t.reference.empty() && t.reference.type() == CV_8UC1,
                 "a target has a grey reference picture");
    fuzz::expect(!t.printed.empty() && t.printed.type() == CV_8UC3,
                 "a target has a colour printed picture");
    fuzz::expect(t.descriptors.rows == static_cast<int>(t.keypoints.size()),
                 "a target has one descriptor per keypoint");
    for (const cv::Point2f& p : t.trackingPoints)
        fuzz::expect(p.x >= 0 && p.y >= 0 && p.x <= t.reference.cols && p.y <= t.reference.rows,
                     "tracking points lie on the reference picture");
    return 0;
}
