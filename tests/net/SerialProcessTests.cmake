# Included by CTest after test discovery: the process-control tests close and end every
# process named like the reader, so they run alone.
set_tests_properties(
  ProcessControl.CloseAsksEveryMatchThenEndsWhatIsLeft
  ProcessControl.CloseAndTerminateByName
  ProcessControl.CloseSequenceEndsOnlyTheProcessesItAsked
  PROPERTIES RUN_SERIAL TRUE)
