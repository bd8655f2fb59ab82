module kxcfspeed

go 1.19

require (
	hostrecords v0.0.0
	kxe2e v0.0.0
	kxrealhost v0.0.0
)

replace (
	hostrecords => ../../tests/hostrecords
	kxe2e => ../../tests/e2e
	kxrealhost => ../../tests/realhost
)
