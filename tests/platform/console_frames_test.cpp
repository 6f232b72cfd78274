// SPDX-License-Identifier: MIT
#include "platform/console/console_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// The reader's broken flag is copied here once all chunks are in, so it tells the state at the end
// and not which chunk caused it.
struct Taken {
    std::vector<Frame> frames;
    bool broken = false;
};

// Feeds the chunks one after the other, taking every whole frame after each.
Taken feed(FrameReader& reader, const std::vector<std::string>& chunks, bool door_side) {
    Taken taken;
    Frame frame;
    for (const std::string& chunk : chunks) {
        frame_reader_feed(reader, chunk);
        // One chunk can complete several frames, so the reader is drained before the next chunk
        // goes in. door_side picks the reading that accepts only what doorspy sends.
        while (door_side ? frame_reader_next_from_doorspy(reader, frame)
                         : frame_reader_next(reader, frame))
            taken.frames.push_back(frame);
    }
    taken.broken = reader.broken;
    return taken;
}

// The braces build the string from the two characters themselves, so a zero character, as in
// key(0, 59), stays in the payload.
std::string key(char character, char scan) {
    return encode_frame(FRAME_KEY, std::string{character, scan});
}

// A header with any length, the payload left out.
std::string header(char type, std::size_t length) {
    // The length follows the type with its low byte first: 2 becomes 02 00. Two bytes hold at most
    // 0xFFFF; higher bits would be lost.
    return std::string{type, static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
}

TEST(ConsoleFrames, FramesSplitAnywhereComeOutWholeAndInOrder) {
    const std::string stream =
        encode_frame(FRAME_HELLO, "A") + key('a', 30) + encode_frame(FRAME_SHELL_DONE) + key(0, 59);
    FrameReader whole(FROM_DOORSPY_MAX);
    Taken at_once = feed(whole, {stream}, true);
    ASSERT_EQ(at_once.frames.size(), 4u);
    EXPECT_EQ(at_once.frames[1].type, FRAME_KEY);
    EXPECT_EQ(at_once.frames[1].payload, std::string("a\x1e"));
    EXPECT_EQ(at_once.frames[2].type, FRAME_SHELL_DONE);
    EXPECT_EQ(at_once.frames[2].payload, "");
    // 59 is ';'. The explicit length is needed because the payload begins with NUL.
    EXPECT_EQ(at_once.frames[3].payload, std::string("\0;", 2));

    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    FrameReader single(FROM_DOORSPY_MAX);
    Taken one_by_one = feed(single, bytes, true);
    ASSERT_EQ(one_by_one.frames.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(one_by_one.frames[i].type, at_once.frames[i].type) << i;
        EXPECT_EQ(one_by_one.frames[i].payload, at_once.frames[i].payload) << i;
    }
    EXPECT_FALSE(one_by_one.broken);

    // Half a frame stays pending until the rest comes.
    FrameReader half(FROM_DOORSPY_MAX);
    const std::string k = key('x', 45);
    // A key frame has 5 bytes, 3 of header and 2 of payload, so this cut falls inside the payload.
    // The second call passes the same reader, which still holds the first 4.
    EXPECT_TRUE(feed(half, {k.substr(0, 4)}, true).frames.empty());
    EXPECT_EQ(feed(half, {k.substr(4)}, true).frames.size(), 1u);
}

TEST(ConsoleFrames, APayloadAtTheLimitPassesAndOneByteMoreBreaksTheStream) {
    const std::string at_limit(FROM_DOOR_MAX, '\x07');
    FrameReader reader(FROM_DOOR_MAX);
    // The last argument is false because FRAME_SCREEN is not a frame doorspy sends, and the door's
    // reading would refuse it whatever its length.
    Taken taken = feed(reader, {encode_frame(FRAME_SCREEN, at_limit)}, false);
    ASSERT_EQ(taken.frames.size(), 1u);
    EXPECT_EQ(taken.frames[0].payload, at_limit);
    EXPECT_FALSE(taken.broken);

    // Judged by the header alone, before any payload arrives, and for good: a valid frame
    // after it is read by nothing.
    FrameReader over(FROM_DOOR_MAX);
    EXPECT_FALSE(frame_reader_feed(over, header(FRAME_SCREEN, FROM_DOOR_MAX + 1)));
    EXPECT_TRUE(over.broken);
    // Nothing is kept of a broken stream, so later input cannot pile up in the reader.
    EXPECT_TRUE(over.pending.empty());
    Taken after = feed(over, {encode_frame(FRAME_GOODBYE, "bye")}, false);
    EXPECT_TRUE(after.frames.empty());

    // An oversize header behind a good frame in the same read: the good one still counts.
    FrameReader behind(FROM_DOORSPY_MAX);
    Taken mixed = feed(behind, {key('a', 30) + header(FRAME_KEY, 0xFFFF) + "junk"}, false);
    EXPECT_EQ(mixed.frames.size(), 1u);
    EXPECT_TRUE(mixed.broken);
    EXPECT_TRUE(behind.pending.empty());
}

TEST(ConsoleFrames, TheDoorTakesOnlyTheFramesDoorspySends) {
    struct Case {
        std::string header;
        bool taken;
    };
    const std::vector<Case> cases = {
        {header(FRAME_HELLO, 1), true},
        {header(FRAME_KEY, 2), true},
        {header(FRAME_SHELL_DONE, 0), true},
        {header(FRAME_HELLO, 0), false},
        {header(FRAME_HELLO, 2), false},
        {header(FRAME_KEY, 1), false},
        {header(FRAME_SHELL_DONE, 1), false},
        {header(FRAME_SCREEN, 0), false},
        {header(FRAME_GOODBYE, 2), false},
        {header('Z', 1), false},
        {header('\0', 0), false},
    };
    for (const Case& c : cases) {
        // The low byte is enough here, as no length in the table is above 2.
        const std::size_t length = static_cast<std::uint8_t>(c.header[1]);
        FrameReader reader(FROM_DOORSPY_MAX);
        Taken first = feed(reader, {c.header}, true);
        // A bad header is refused before its payload comes.
        EXPECT_EQ(first.broken, !c.taken) << static_cast<int>(c.header[0]) << "/" << length;
        // The missing payload comes first, then a valid key, which shows whether the reader is
        // still in step after an accepted frame and stays shut after a refused one.
        Taken rest = feed(reader, {std::string(length, 'p') + key('a', 30)}, true);
        // Both feeds are added up because a frame without payload, FRAME_SHELL_DONE, is already
        // complete with its header. An accepted case gives its own frame and the key, a refused
        // one gives neither.
        EXPECT_EQ(first.frames.size() + rest.frames.size(), c.taken ? 2u : 0u)
            << static_cast<int>(c.header[0]) << "/" << length;
    }
    // doorspy's own reader passes a type it does not know, for a newer door's sake.
    FrameReader spy(FROM_DOOR_MAX);
    Taken unknown = feed(spy, {encode_frame('Z', "new") + encode_frame(FRAME_GOODBYE, "x")}, false);
    EXPECT_EQ(unknown.frames.size(), 2u);
    EXPECT_FALSE(unknown.broken);
}

TEST(ConsoleFrames, TheScreenGoesOverAndAPayloadOfTheWrongSizeChangesNothing) {
    PcScreen from;
    // The first and last cells are set so that a shift or a short copy would show at either end.
    from.cells[0] = ScreenCell{'Z', 0x1F};
    from.cells[PC_CELLS - 1] = ScreenCell{0xDB, 0x70};
    from.cursor_row = 23;
    from.cursor_column = 79;
    const std::string payload = screen_payload(from);
    ASSERT_EQ(payload.size(), SCREEN_PAYLOAD_SIZE);

    PcScreen to;
    ASSERT_TRUE(apply_screen_payload(payload, to));
    EXPECT_EQ(to.cells, from.cells);
    EXPECT_EQ(to.cursor_row, 23);
    EXPECT_EQ(to.cursor_column, 79);
    // The counter is taken after the first picture, so only a change made by applying the same
    // payload again could move it.
    const auto changes = to.changes;
    EXPECT_TRUE(apply_screen_payload(payload, to));
    EXPECT_EQ(to.changes, changes) << "the same picture again is no change";

    EXPECT_FALSE(apply_screen_payload(payload.substr(1), to));
    EXPECT_FALSE(apply_screen_payload(payload + "x", to));
    // Both refused payloads differ from the right size by a single byte, and neither may leave a
    // partly copied screen.
    EXPECT_EQ(to.cells, from.cells);

    // A cursor off the screen is kept on it.
    std::string wild = payload;
    // Each cell takes two bytes, so the cursor row lies right behind the cells and the column
    // after it. Both values must be read as unsigned: as signed bytes 200 and 255 would be -56 and
    // -1, and would not end up at the last row and column.
    wild[PC_CELLS * 2] = static_cast<char>(200);
    wild[PC_CELLS * 2 + 1] = static_cast<char>(255);
    ASSERT_TRUE(apply_screen_payload(wild, to));
    EXPECT_EQ(to.cursor_row, PC_ROWS - 1);
    EXPECT_EQ(to.cursor_column, PC_COLUMNS - 1);
}

}  // namespace
