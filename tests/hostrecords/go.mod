module hostrecords

go 1.19
