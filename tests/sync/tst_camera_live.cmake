# Beside a private PipeWire whose live GStreamer test picture is a video
# source that Qt Multimedia lists as a camera (NV12, 640 × 480); skipped, with
# the reason, where PipeWire, WirePlumber or GStreamer's PipeWire sink is
# missing.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/pipewire_video.sh;NV12;640;480;--")
set_tests_properties(${TEST_NAME} PROPERTIES
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase"
  RESOURCE_LOCK "pipewire_video;udp_port_21324")
