#include "jobs/ProcessingJob.h"

#include <exception>

#include "embed/ImagePreparation.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// The picture file the run embeds: the chosen one, or its scaled copy when it is too large.
std::string PreparedPictureFile(const std::string& pictureFile, const PictureScaling& scaling) {
    if (!IsJpegFileName(std::filesystem::path(pictureFile).filename().string()))
        throw Exception(Format(Msg::err_prepare_name, {ReadablePath(pictureFile)}));
    const ScaleDecision decision = DecideScaling({true, scaling.MaxWidth, scaling.MaxHeight}, true);
    if (!decision.Scale) return pictureFile;
    const auto scaled = ScalePicture(pictureFile, decision.ResizeWidth, decision.ResizeHeight,
                                     scaling.JpegQuality, scaling.TempFolder);
    return scaled ? scaled->string() : pictureFile;
}

EmbeddablePicture ReadPicture(const JobRequest& request) {
    const std::string file =
        request.Scaling ? PreparedPictureFile(request.PictureFile, *request.Scaling) : request.PictureFile;
    return ReadEmbeddablePicture(file);
}

}  // namespace

JobSummary RunProcessingJob(Ttagimager& imager, const JobRequest& request, const FileOutcomeHandler& onFile,
                            std::stop_token stop) {
    std::optional<EmbeddablePicture> picture;
    if (request.Action == JobAction::AddPicture) picture = ReadPicture(request);

    JobSummary summary;
    const std::size_t count = request.Files.size();
    for (std::size_t index = 0; index < count; ++index) {
        if (stop.stop_requested()) {
            summary.StopRequested = true;
            summary.NotReached = count - index;
            break;
        }
        const std::string& file = request.Files[index];
        std::optional<std::string> error;
        try {
            imager.OpenFile(file);
            if (picture)
                imager.AddPicture(*picture, request.PictureType);
            else
                imager.RemoveAllPictures();
            imager.CloseFile();
        } catch (const std::exception& failure) {
            // The failed file's tag is dropped unsaved; the next file starts clean.
            imager.CloseFile();
            error = failure.what();
        }
        error ? ++summary.Failed : ++summary.Processed;
        const bool endsRun = error && request.OnFailure == FailurePolicy::StopRun;
        onFile({index, file, std::move(error)});
        if (endsRun) {
            summary.NotReached = count - index - 1;
            break;
        }
    }
    return summary;
}

}  // namespace sleevit
