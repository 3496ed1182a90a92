// The standard job as a bare TagLib loop: the yardstick a tagging program is measured by.
//   bare_taglib_loop write DIR   title from the file name, artist and album from the
//                                "Artist - Album [Label]" folder, track = position in the
//                                folder, year, genre; ID3v1 and ID3v2; four-argument save
//   bare_taglib_loop read DIR    reads both tags of every file (no audio properties)
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files ending in .mp3 per folder, folders and files in name order.
std::map<fs::path, std::vector<fs::path>> mp3Files(const fs::path &root)
{
    std::map<fs::path, std::vector<fs::path>> folders;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".mp3")
            folders[e.path().parent_path()].push_back(e.path());
    }
    for (auto &[folder, files] : folders)
        std::sort(files.begin(), files.end());
    return folders;
}

void setFields(TagLib::Tag *tag, const TagLib::String &title, const TagLib::String &artist,
               const TagLib::String &album, unsigned track)
{
    tag->setTitle(title);
    tag->setArtist(artist);
    tag->setAlbum(album);
    tag->setYear(2026);
    tag->setTrack(track);
    tag->setGenre("Rock");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: bare_taglib_loop write|read DIR\n");
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    std::size_t files = 0, failed = 0, chars = 0;
    for (const auto &[folder, list] : mp3Files(argv[2])) {
        const std::string name = folder.filename().string();
        const auto dash = name.find(" - ");
        const auto bracket = name.find(" [");
        const std::string artist = dash == std::string::npos ? name : name.substr(0, dash);
        const std::string album = dash == std::string::npos
            ? std::string()
            : name.substr(dash + 3, bracket == std::string::npos ? std::string::npos : bracket - dash - 3);
        unsigned position = 0;
        for (const fs::path &path : list) {
            ++files;
            ++position;
            TagLib::MPEG::File f(path.c_str(), false);
            if (!f.isValid()) {
                ++failed;
                continue;
            }
            if (write) {
                const TagLib::String title(path.stem().string(), TagLib::String::UTF8);
                const TagLib::String a(artist, TagLib::String::UTF8), b(album, TagLib::String::UTF8);
                setFields(f.ID3v2Tag(true), title, a, b, position);
                setFields(f.ID3v1Tag(true), title, a, b, position);
                if (!f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v3,
                            TagLib::File::DoNotDuplicate))
                    ++failed;
            } else {
                for (TagLib::Tag *tag : {static_cast<TagLib::Tag *>(f.ID3v1Tag()),
                                         static_cast<TagLib::Tag *>(f.ID3v2Tag())})
                    if (tag)
                        chars += tag->title().size() + tag->artist().size() + tag->album().size()
                            + tag->genre().size() + tag->year() + tag->track();
            }
        }
    }
    std::printf("%zu files, %zu failed (%zu)\n", files, failed, chars);
    return failed ? 1 : 0;
}
