/*
 * Checks how a camera's intrinsics are built from a field of view, rescaled to another picture
 * size and read from calibration files. The first tests compare matrices and projected points with
 * values worked out by hand or by OpenCV's own projection. The rest write small files into a
 * temporary folder, read them back and look at either the model or the list of problems. Bad
 * arguments to the model's own functions throw, whereas bad files come back as failed results.
 */
#include "backends/vision/camera_model.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/persistence.hpp>

namespace aula::vision {
namespace {

TEST(CameraModel, FromFieldOfViewHasSquarePixelsAndTheCentreInTheMiddle) {
    const CameraModel model = CameraModel::fromFieldOfView({640, 480}, 60.0);
    // The angle spans the picture's width: half the width over the tangent of half the angle, 320
    // / tan 30° = about 554.26 pixels.
    EXPECT_NEAR(model.fx(), 320.0 / std::tan(30.0 * CV_PI / 180.0), 1e-9);
    EXPECT_EQ(model.fx(), model.fy());
    // Whole coordinates are pixel centres, so 640 columns run from 0 to 639 and their middle is
    // 319.5, not 320.
    EXPECT_EQ(model.cx(), 319.5);
    EXPECT_EQ(model.cy(), 239.5);
    EXPECT_TRUE(model.distortion.empty());
    // The frame's outer edge (half a pixel beyond the last pixel's centre) is 30 degrees off the
    // axis.
    const cv::Vec3d edge = model.matrix * cv::Vec3d(std::tan(30.0 * CV_PI / 180.0), 0.0, 1.0);
    EXPECT_NEAR(edge[0], 639.0 + 0.5, 1e-9);

    // A picture without width has no focal length, and at 180 degrees the half angle is 90, where
    // the tangent has no usable value.
    EXPECT_THROW(CameraModel::fromFieldOfView({0, 480}), std::invalid_argument);
    EXPECT_THROW(CameraModel::fromFieldOfView({640, 480}, 180.0), std::invalid_argument);
    EXPECT_THROW(CameraModel::fromFieldOfView({640, 480}, -5.0), std::invalid_argument);
}

TEST(CameraModel, ScaledToSeesTheSamePointAtTheScaledPixel) {
    CameraModel hd;
    hd.size = {1280, 720};
    hd.matrix = cv::Matx33d(1000, 0, 650, 0, 1010, 355, 0, 0, 1);
    // Lens distortion acts on coordinates already divided by depth, before the matrix turns them
    // into pixels, so scaling must leave these coefficients untouched. They are non-zero so that
    // the projections below depend on them.
    hd.distortion = (cv::Mat_<double>(1, 5) << 0.1, -0.05, 0.001, 0.002, 0.01);
    // Halving gives a focal length of 500 across, but the centre goes from 650 to (650 + 0.5) / 2
    // - 0.5 = 324.75, not 325.
    const CameraModel small = hd.scaledTo({640, 360});
    EXPECT_EQ(small.size, cv::Size(640, 360));
    EXPECT_EQ(cv::norm(small.distortion, hd.distortion, cv::NORM_INF), 0.0);
    // A point seen at pixel p of the large picture is at (p + 0.5) / 2 - 0.5 of the small one.
    const std::vector<cv::Point3d> points{{0.1, -0.05, 0.5}, {-0.2, 0.1, 0.8}};
    std::vector<cv::Point2d> big, little;
    // Zero rotation and translation mean the points are already in the camera's own axes.
    cv::projectPoints(points, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), hd.matrix, hd.distortion,
                      big);
    cv::projectPoints(points, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), small.matrix,
                      small.distortion, little);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(little[i].x, (big[i].x + 0.5) / 2.0 - 0.5, 1e-9);
        EXPECT_NEAR(little[i].y, (big[i].y + 0.5) / 2.0 - 0.5, 1e-9);
    }
    // There and back is the same camera.
    const CameraModel back = small.scaledTo(hd.size);
    EXPECT_LT(cv::norm(back.matrix - hd.matrix), 1e-9);
    EXPECT_THROW(hd.scaledTo({0, 0}), std::invalid_argument);
}

// Gives each test a folder named after it, so that tests of this fixture don't overwrite each
// other's files, and removes it afterwards even when an assertion ended the test early.
class Calibration : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("aula_calibration_" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes a calibration as OpenCV's calibration does, leaving out or replacing entries.
    std::filesystem::path write(const std::string& name, const cv::Mat& matrix,
                                const cv::Mat& distortion, bool withWidth = true) {
        const std::filesystem::path file = folder_ / name;
        // OpenCV picks YAML, JSON or XML from the file's extension. The storage is closed when
        // this function returns, so the file is complete before a caller reads it.
        cv::FileStorage storage(file.string(), cv::FileStorage::WRITE);
        if (withWidth)
            storage << "image_width" << 1280;
        storage << "image_height" << 720;
        // An empty matrix leaves its key out altogether, which is how the tests get a file with a
        // missing entry.
        if (!matrix.empty())
            storage << "camera_matrix" << matrix;
        if (!distortion.empty())
            storage << "distortion_coefficients" << distortion;
        return file;
    }
    std::filesystem::path writeText(const std::string& name, const std::string& text) {
        const std::filesystem::path file = folder_ / name;
        std::ofstream(file) << text;
        return file;
    }

    const cv::Mat matrix_ = (cv::Mat_<double>(3, 3) << 900, 0, 640, 0, 905, 360, 0, 0, 1);
    const cv::Mat distortion_ = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0.001, -0.001, 0.0);
    std::filesystem::path folder_;
};

TEST_F(Calibration, AGoodFileReadsInYamlAndJson) {
    for (const char* name : {"camera.yaml", "camera.json", "camera.xml"}) {
        Result<CameraModel> model = readCalibration(write(name, matrix_, distortion_));
        ASSERT_TRUE(model.ok()) << name << ": " << model.message();
        EXPECT_EQ(model->size, cv::Size(1280, 720));
        EXPECT_EQ(model->matrix, cv::Matx33d(matrix_));
        // Stops the test here if the count is wrong, since the element reads below would go past
        // the end.
        ASSERT_EQ(model->distortion.total(), 5u);
        EXPECT_DOUBLE_EQ(model->distortion.at<double>(0), -0.2);
        EXPECT_DOUBLE_EQ(model->distortion.at<double>(3), -0.001);
    }
    // Distortion is optional.
    Result<CameraModel> plain = readCalibration(write("plain.yaml", matrix_, cv::Mat()));
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_TRUE(plain->distortion.empty());
}

TEST_F(Calibration, BadEntriesAreRefusedNamingTheFileAndTheKey) {
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string where;
        std::string what;
    };
    // A valid camera matrix with a fourth column of zeros: only its shape is wrong.
    const cv::Mat wide = (cv::Mat_<double>(3, 4) << 900, 0, 640, 0, 0, 905, 360, 0, 0, 0, 1, 0);
    // The shape is right but the horizontal focal length is 0.
    const cv::Mat flat = (cv::Mat_<double>(3, 3) << 0, 0, 640, 0, 905, 360, 0, 0, 1);
    const cv::Mat three = (cv::Mat_<double>(1, 3) << 0.1, 0.2, 0.3);
    // The files are written while this table is being filled, so all of them exist before the loop
    // starts.
    const Case cases[] = {
        {"missing matrix", write("a.yaml", cv::Mat(), distortion_), "camera_matrix", "missing"},
        {"missing width", write("b.yaml", matrix_, distortion_, false), "image_width", "missing"},
        {"wrong shape", write("c.yaml", wide, distortion_), "camera_matrix", "found 3x4"},
        {"no focal length", write("d.json", flat, distortion_), "camera_matrix", "focal"},
        {"short distortion", write("e.yaml", matrix_, three), "distortion_coefficients",
         "4, 5, 8, 12 or 14"},
        {"matrix as text",
         writeText("f.yaml", "%YAML:1.0\nimage_width: 640\nimage_height: 480\n"
                             "camera_matrix: \"big\"\n"),
         "camera_matrix", "OpenCV matrix"},
        {"width as text", writeText("g.yaml", "%YAML:1.0\nimage_width: wide\nimage_height: 480\n"),
         "image_width", "whole number"},
    };
    for (const Case& c : cases) {
        const Result<CameraModel> model = readCalibration(c.file);
        ASSERT_FALSE(model.ok()) << c.name;
        // One file can have several problems, as the last case has no camera matrix either, so the
        // expected one may stand anywhere in the list. It must match in both place and text.
        bool named = false;
        for (const Problem& p : model.problems())
            named = named || (p.where == c.file.string() + ": " + c.where &&
                              p.what.find(c.what) != std::string::npos);
        EXPECT_TRUE(named) << c.name << ": " << model.message();
    }
}

TEST_F(Calibration, AFileThatIsNotThereOrNotACalibrationIsRefused) {
    const Result<CameraModel> none = readCalibration(folder_ / "none.yaml");
    // The assertion has to come first, because taking the front of an empty problem list is
    // undefined.
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.problems().front().where, (folder_ / "none.yaml").string());
    EXPECT_NE(none.message().find("no such calibration file"), std::string::npos);

    const auto junk = writeText("junk.yaml", "{{{ not: [yaml");
    const Result<CameraModel> broken = readCalibration(junk);
    ASSERT_FALSE(broken.ok());
    // Text that cannot be parsed has no key to blame, so the place is the file's path alone, and
    // the parser's failure must arrive as a result, not an exception.
    EXPECT_EQ(broken.problems().front().where, junk.string());
}

} // namespace
} // namespace aula::vision
