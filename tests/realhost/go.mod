module kxrealhost

go 1.19

require (
	hostrecords v0.0.0
	kxe2e v0.0.0
)

replace (
	hostrecords => ../hostrecords
	kxe2e => ../e2e
)
