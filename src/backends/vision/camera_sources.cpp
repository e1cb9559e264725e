/*
 * Supplies camera frames to the pipeline from a device, a video file or a rendered desk of cards,
 * and picks one of them from a word. The first two share one path: `open` checks that the thing
 * exists, loads the camera module once, and then hands each call to the capture object the module
 * made. The virtual source renders a frame per `grab`, and its time advances with frames rendered,
 * not with a clock. Calls that move cards change the same camera under `mutex_`, then refresh a
 * separate list of cards in view.
 */
#include "backends/vision/camera_sources.h"

#include "platform/services/modules.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <system_error>

namespace aula::vision {
namespace {

// Accepts one to three digits, so `std::stoi` cannot overflow on a word that passes: "7" is a
// device number, "1234" and "" are not.
bool allDigits(const std::string& word) {
    return !word.empty() && word.size() < 4 &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The capture object is made at most once and kept even when opening it fails, so a retry goes
// from the presence check straight to its `open`. Anything still open is closed first.
Result<void> CaptureSource::open() {
    if (capture_)
        capture_->close();
    if (Result<void> there = present(); !there)
        return there;
    if (!capture_) {
        const LoadedModule module = loadModule("camera");
        if (!module.entry)
            return Result<void>::failure("", module.problem);
        // `entry` carries no type, so the camera module must export a table laid out exactly as
        // `CaptureModule`.
        capture_ = make(*static_cast<const CaptureModule*>(module.entry));
        if (!capture_)
            return Result<void>::failure("", "the camera module made no source");
    }
    return capture_->open();
}

GrabStatus CaptureSource::grab(cv::Mat& frame, std::string& reason) {
    // True until an `open` has got as far as making the capture; after a `close` the object still
    // exists and answers for itself.
    if (!capture_) {
        reason = notOpen();
        return GrabStatus::Failed;
    }
    return capture_->grab(frame, reason);
}

V4l2Camera::V4l2Camera(std::string device)
    : CaptureSource(allDigits(device) ? "/dev/video" + device : device) {
    // "2" gives the name "/dev/video2" and index 2; given as "/dev/video2", the index stays empty
    // and the module has only the path to go by.
    if (allDigits(device))
        index_ = std::stoi(device);
}

Result<void> V4l2Camera::present() const {
    std::error_code ec;
    // With an error code this does not throw: a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(name_, ec))
        return Result<void>::failure("", "no such device");
    return {};
}

std::unique_ptr<FrameSource> V4l2Camera::make(const CaptureModule& module) const {
    return module.camera(name_, index_);
}

VideoFileSource::VideoFileSource(std::filesystem::path file)
    : CaptureSource(file.string()), file_(std::move(file)) {}

Result<void> VideoFileSource::present() const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec))
        return Result<void>::failure("", "no such file");
    return {};
}

std::unique_ptr<FrameSource> VideoFileSource::make(const CaptureModule& module) const {
    return module.file(file_);
}

CardPose handHeldPose() {
    CardPose pose;
    pose.position = {0.0, 0.01, 0.30};
    pose.tiltDegrees = 15.0;
    return pose;
}

// Depends on the time alone, so equal times give equal poses. The phases keep time 0 off the
// resting pose: x starts at 0.004 * sin(1.0), about 3.4 mm. Distance stays within 0.285 to 0.315 m
// and tilt within 11 to 19 degrees.
CardPose handHeldPose(double seconds) {
    const double t = seconds;
    CardPose pose = handHeldPose();
    // Incommensurate slow frequencies: the path wanders and does not visibly repeat.
    pose.position[0] += 0.010 * std::sin(0.31 * t) + 0.004 * std::sin(0.83 * t + 1.0);
    pose.position[1] += 0.008 * std::sin(0.47 * t + 2.0);
    pose.position[2] += 0.015 * std::sin(0.23 * t + 0.4);
    pose.tiltDegrees += 4.0 * std::sin(0.37 * t + 0.7);
    pose.turnDegrees += 5.0 * std::sin(0.29 * t + 0.5);
    pose.rollDegrees += 3.0 * std::sin(0.41 * t + 1.3);
    return pose;
}

VirtualCameraSource::VirtualCameraSource(
    const std::vector<std::shared_ptr<const CompiledTarget>>& targets,
    VirtualCameraSettings settings)
    : settings_(std::move(settings)) {
    for (const auto& target : targets) {
        // The negated comparison also turns away a width that is NaN; an empty picture would make
        // the proportions below divide by zero.
        if (!target || target->printed.empty() || !(target->printedWidthMm > 0.0))
            continue;
        CardInfo info;
        info.printed = target->printed;
        info.widthMetres = target->printedWidthMm / 1000.0;
        // A button-sized picture: 96 pixels wide, the card's proportions.
        const int width = 96;
        // A picture 800 wide and 500 high gives 60 rows; at least one is kept because `cv::resize`
        // refuses a height of zero.
        const int height =
            std::max(1, static_cast<int>(std::lround(
                            width * static_cast<double>(info.printed.rows) / info.printed.cols)));
        cv::Mat small, rgb;
        cv::resize(info.printed, small, {width, height}, 0, 0, cv::INTER_AREA);
        if (small.channels() == 1)
            cv::cvtColor(small, rgb, cv::COLOR_GRAY2RGB);
        else if (small.channels() == 4)
            cv::cvtColor(small, rgb, cv::COLOR_BGRA2RGB);
        else
            cv::cvtColor(small, rgb, cv::COLOR_BGR2RGB);
        auto thumb = std::make_shared<CameraImage>();
        thumb->width = rgb.cols;
        thumb->height = rgb.rows;
        thumb->rgb.resize(static_cast<std::size_t>(rgb.cols) * rgb.rows * 3);
        for (int y = 0; y < rgb.rows; ++y)
            std::copy_n(rgb.ptr<std::uint8_t>(y), rgb.cols * 3,
                        thumb->rgb.data() + static_cast<std::size_t>(y) * rgb.cols * 3);
        info.thumbnail = std::move(thumb);
        // Must come before the assignment below, which adds the name. A repeated name keeps its
        // first place in the order but takes the later target's picture and width.
        if (!cards_.contains(target->name))
            order_.push_back(target->name);
        cards_[target->name] = std::move(info);
    }
}

// Takes no lock itself: callers already hold `mutex_`, which cannot be locked twice by one thread.
VirtualCamera& VirtualCameraSource::camera() {
    if (!camera_) {
        // Made at its first use rather than with the source: the desk it films is drawn and every
        // card placed on it here, which costs a start that shows no camera scene for nothing.
        camera_ = std::make_unique<VirtualCamera>(settings_);
        for (const std::string& card : order_) {
            const CardInfo& info = cards_.at(card);
            camera_->addCard(card, info.printed, info.widthMetres);
        }
    }
    return *camera_;
}

GrabStatus VirtualCameraSource::grab(cv::Mat& frame, std::string&) {
    std::lock_guard lock(mutex_);
    VirtualCamera& camera = this->camera();
    // At 30 frames per second, frame 45 is at 1.5 s however long rendering took, so hand motion
    // repeats exactly from run to run.
    const double now = static_cast<double>(frames_) / camera.framesPerSecond();
    for (const auto& [card, since] : held_)
        camera.show(card, handHeldPose(now - since));
    last_ = camera.render();
    ++frames_;
    // Copying a `cv::Mat` shares its pixels, so writing into `frame` would also change what
    // `lastFrame` returns.
    frame = last_.image;
    return GrabStatus::Got;
}

double VirtualCameraSource::framesPerSecond() const {
    std::lock_guard lock(mutex_);
    // Answered from the settings, so asking for the rate does not make the camera.
    return settings_.framesPerSecond;
}

std::optional<CameraModel> VirtualCameraSource::model() const {
    std::lock_guard lock(mutex_);
    return settings_.camera;
}

std::vector<std::string> VirtualCameraSource::cards() const {
    // `order_` and `cards_` do not change after the constructor, which is why this, `thumbnail`
    // and `hasCard` need no lock.
    return order_;
}

bool VirtualCameraSource::inView(const std::string& card) const {
    std::lock_guard lock(inViewMutex_);
    return std::find(inView_.begin(), inView_.end(), card) != inView_.end();
}

// Called with `mutex_` held, since it reads `camera_`. The list is built first, so `inViewMutex_`
// is held only for the swap.
void VirtualCameraSource::noteInView() {
    std::vector<std::string> now;
    for (const std::string& card : order_)
        if (camera_ && camera_->inView(card))
            now.push_back(card);
    std::lock_guard lock(inViewMutex_);
    inView_ = std::move(now);
}

void VirtualCameraSource::toggle(const std::string& card) {
    std::lock_guard lock(mutex_);
    if (!cards_.contains(card))
        return;
    VirtualCamera& camera = this->camera();
    if (camera.inView(card)) {
        held_.erase(card);
        camera.hide(card);
    } else {
        // The same formula as in `grab`, and `frames_` is the next frame's number, so that frame
        // shows the card at elapsed time 0, just where it is placed here.
        const double now = static_cast<double>(frames_) / camera.framesPerSecond();
        held_[card] = now;
        camera.show(card, handHeldPose(0.0));
    }
    noteInView();
}

std::shared_ptr<const CameraImage> VirtualCameraSource::thumbnail(const std::string& card) const {
    const auto it = cards_.find(card);
    return it == cards_.end() ? nullptr : it->second.thumbnail;
}

bool VirtualCameraSource::hasCard(const std::string& card) const {
    return cards_.contains(card);
}

bool VirtualCameraSource::show(const std::string& card, const CardPose& pose) {
    std::lock_guard lock(mutex_);
    // Without this the next `grab` would put the card back on its hand-held path, over the pose
    // given here; `moveTo` and `hide` drop it for the same reason.
    held_.erase(card);
    // The name is tested first, so an unknown card returns false without making the camera.
    const bool shown = cards_.contains(card) && camera().show(card, pose);
    noteInView();
    return shown;
}

bool VirtualCameraSource::moveTo(const std::string& card, const CardPose& pose, int frames) {
    std::lock_guard lock(mutex_);
    held_.erase(card);
    const bool moved = cards_.contains(card) && camera().moveTo(card, pose, frames);
    noteInView();
    return moved;
}

void VirtualCameraSource::hide(const std::string& card) {
    std::lock_guard lock(mutex_);
    held_.erase(card);
    if (camera_)
        camera_->hide(card);
    noteInView();
}

void VirtualCameraSource::hideAll() {
    std::lock_guard lock(mutex_);
    held_.clear();
    if (camera_)
        camera_->hideAll();
    noteInView();
}

void VirtualCameraSource::setEffects(const CameraEffects& effects) {
    std::lock_guard lock(mutex_);
    // Effects live in the camera, so setting them makes it; reading them before then gives the
    // defaults.
    camera().effects() = effects;
}

CameraEffects VirtualCameraSource::effects() const {
    std::lock_guard lock(mutex_);
    return camera_ ? camera_->effects() : CameraEffects{};
}

void VirtualCameraSource::reseed(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    settings_.seed = seed;
    // A camera not made yet is made from the new seed when it is first used.
    if (!camera_)
        return;
    // The replacement is filled completely before it takes over, because effects and poses are
    // read from the old camera. `held_` and `frames_` are left alone, so hand-held cards carry on
    // along their paths.
    auto fresh = std::make_unique<VirtualCamera>(settings_);
    fresh->effects() = camera_->effects();
    for (const std::string& card : order_) {
        const CardInfo& info = cards_.at(card);
        fresh->addCard(card, info.printed, info.widthMetres);
        if (const std::optional<CardPose> pose = camera_->poseOf(card);
            pose && camera_->inView(card))
            fresh->show(card, *pose);
    }
    camera_ = std::move(fresh);
    noteInView();
}

VirtualFrame VirtualCameraSource::lastFrame() const {
    std::lock_guard lock(mutex_);
    return last_;
}

Result<SourceChoice> chooseSource(const std::string& word) {
    if (word.empty())
        return Result<SourceChoice>::failure(
            "", "an empty camera name; use virtual, /dev/videoN, N or a video file");
    if (word == "virtual")
        return SourceChoice{SourceKind::Virtual, word};
    // Tested before any file lookup, so a file named "7" is reached only as "./7", while "1234" is
    // looked up as a file. Whether the device exists is not checked here.
    if (allDigits(word) || word.starts_with("/dev/video"))
        return SourceChoice{SourceKind::Camera, allDigits(word) ? "/dev/video" + word : word};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(word, ec))
        return Result<SourceChoice>::failure(
            "",
            "\"" + word +
                "\" is no video file here (a camera is virtual, /dev/videoN or N, anything else "
                "a video file)");
    return SourceChoice{SourceKind::File, word};
}

} // namespace aula::vision
