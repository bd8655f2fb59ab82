package main

import (
	. "hostrecords"

	"encoding/gob"
	"math"
	"math/big"
	"time"
)

type Point struct{ X, Y int }

type AllKinds struct {
	B    bool
	I    int
	I8   int8
	I16  int16
	I32  int32
	I64  int64
	U    uint
	U8   uint8
	U16  uint16
	U32  uint32
	U64  uint64
	F32  float32
	F64  float64
	C64  complex64
	C128 complex128
	S    string
	Bs   []byte
}

type Inner struct {
	Label string
	P     Point
}

type Outer struct {
	Name  string
	In    Inner
	Ptr   *Inner
	Nil   *Inner
	Pts   []Point
	unexp int
	Fn    func()
	Ch    chan int
}

type Base struct{ ID, Kind string }

type Embedding struct {
	Base
	Extra int
}

type Lists struct {
	Ints    []int
	Strs    []string
	Nested  [][]int
	Arr     [3]int
	ZeroArr [2]string
	Bools   []bool
	Structs [2]Point
	Empty   []int
}

type Maps struct {
	SI    map[string]int
	IS    map[int]string
	SL    map[string][]string
	PS    map[Point]string
	Empty map[string]string
	Nil   map[string]string
}

type Holder struct {
	A     int
	Any   interface{}
	B     string
	NilIf interface{}
}

type Tagged struct {
	Tag   string
	Value interface{}
}

type Celsius float64

type Stamp struct {
	When  time.Time
	Zero  time.Time
	Big   *big.Int
	Label string
}

type Binary struct{ a, b byte }

func (b Binary) MarshalBinary() ([]byte, error) { return []byte{b.a, b.b}, nil }
func (b *Binary) UnmarshalBinary(d []byte) error {
	if len(d) == 2 {
		b.a, b.b = d[0], d[1]
	}
	return nil
}

type Marshalers struct {
	Bin  Binary
	Zero Binary
	Ptr  *Binary
}

type Node struct {
	Val  int
	Next *Node
}

type Tree struct {
	Name     string
	Children []Tree
}

type Empty struct{}

func registerTypes() {
	// Concrete types that travel inside interface values.
	registerName("gobvectors.Point", Point{})
	registerName("Tagged", Tagged{})
	registerName("gobvectors.Celsius", Celsius(0))
	registerName("gobvectors.Binary", Binary{})
	registerName("time.Time", time.Time{})
	registerName("[]gobvectors.Point", []Point{})
	// What a host registers so that security-group rules can travel.
	gob.Register(map[string]interface{}{})
	gob.Register([]interface{}{})
}

func sampleOrg() Organization {
	return Organization{OrganizationFields: OrganizationFields{Guid: "org-guid-1", Name: "my-org",
		QuotaDefinition: QuotaFields{Guid: "quota-guid", Name: "default", MemoryLimit: 10240,
			InstanceMemoryLimit: -1, RoutesLimit: 1000, ServicesLimit: 100, NonBasicServicesAllowed: true}}}
}

func sampleSpaceModel() GetSpace_Model {
	return GetSpace_Model{
		GetSpaces_Model:  GetSpaces_Model{Guid: "space-guid-7", Name: "dev"},
		Organization:     GetSpace_Orgs{Guid: "org-guid-1", Name: "my-org"},
		Applications:     []GetSpace_Apps{{Name: "app-a", Guid: "app-guid-a"}, {Name: "app-b", Guid: "app-guid-b"}},
		ServiceInstances: []GetSpace_ServiceInstance{{Guid: "si-guid", Name: "db"}},
		Domains: []GetSpace_Domains{{Guid: "d1", Name: "apps.example.test", Shared: true},
			{Guid: "d2", Name: "private.example.test", OwningOrganizationGuid: "org-guid-1"}},
		SecurityGroups: []GetSpace_SecurityGroup{{Name: "public_networks", Guid: "sg-guid",
			Rules: []map[string]interface{}{
				{"protocol": "all", "destination": "0.0.0.0-9.255.255.255"},
				{"protocol": "tcp", "destination": "10.0.0.0/8", "ports": "443,8443", "log": true,
					"code": float64(-1), "type": float64(0.5)},
				{"protocol": "icmp", "nested": map[string]interface{}{"list": []interface{}{"a", float64(2), false, nil}},
					"description": "t\u00e9st \"q\"\ttab"},
			}}},
		SpaceQuota: GetSpace_SpaceQuota{Name: "space-quota", MemoryLimit: 2048, RoutesLimit: -1},
	}
}

func valueVectors() []vector {
	long := make([]byte, 300)
	for i := range long {
		long[i] = byte('a' + i%26)
	}
	many := make([]int, 200)
	for i := range many {
		many[i] = i*i - 5000
	}
	chain := &Node{1, &Node{-2, &Node{3, nil}}}
	when := time.Date(2023, 4, 5, 6, 7, 8, 9, time.UTC)
	v := func(name string, values ...interface{}) vector { return vector{name: name, values: values} }
	return []vector{
		// The example of the package documentation.
		v("doc_point", Point{22, 33}),
		v("single_int_3", 3),
		v("bool_true", true),
		v("bool_false", false),
		v("int_zero", 0),
		v("int_minus_129", -129),
		v("int_max", math.MaxInt64),
		v("int_min", math.MinInt64),
		v("int8", int8(-7)),
		v("uint_zero", uint(0)),
		v("uint_256", uint(256)),
		v("uint_max", uint64(math.MaxUint64)),
		v("uint16", uint16(65535)),
		v("float_17", 17.0),
		v("float_negative_half", -0.5),
		v("float32", float32(1.25)),
		v("float_inf", math.Inf(1)),
		v("float_smallest", math.SmallestNonzeroFloat64),
		v("complex", complex(1.5, -2)),
		v("string_empty", ""),
		v("string_escapes", "h\u00e9llo\t\"x\"\\\n"),
		v("string_long", string(long)),
		v("bytes", []byte{0, 1, 0x7f, 0x80, 0xff}),
		v("bytes_empty", []byte{}),
		v("all_kinds", AllKinds{true, -1, -8, -16, -32, -64, 1, 8, 16, 32, 64, 3.5, -1e300, complex(1, 2),
			complex(-0.25, 1e-10), "str", []byte("by")}),
		v("all_kinds_zero", AllKinds{}),
		v("nested_structs", Outer{Name: "o", In: Inner{"in", Point{1, 2}}, Ptr: &Inner{P: Point{Y: -3}},
			Pts: []Point{{}, {5, 6}}, unexp: 9, Fn: func() {}, Ch: make(chan int)}),
		v("embedded", Embedding{Base{"id-1", ""}, 4}),
		v("empty_struct", Empty{}),
		v("lists", Lists{Ints: []int{1, -1, 0}, Strs: []string{"a", "", "c"}, Nested: [][]int{{1}, {}, {2, 3}},
			Arr: [3]int{0, 7, 0}, Bools: []bool{false, true}, Structs: [2]Point{{1, 1}, {}}}),
		v("slice_top", []string{"x", "y"}),
		v("slice_many", many),
		v("array_top", [4]int16{1, 2, 3, 4}),
		v("maps", Maps{SI: map[string]int{"one": 1, "two": 2, "zero": 0}, IS: map[int]string{-1: "m", 7: ""},
			SL: map[string][]string{"k": {"v1", "v2"}, "e": nil}, PS: map[Point]string{{1, 2}: "p", {}: "origin"},
			Empty: map[string]string{}}),
		v("map_top_empty", map[string]string{}),
		v("map_top_string", map[string]string{"-help|-h": "Help usage.", "-verbose|-v": "Verbose."}),
		v("interface_string", Holder{A: 1, Any: "text", B: "after"}),
		v("interface_float", Holder{Any: 2.5}),
		v("interface_bool", Holder{Any: false}),
		v("interface_named_float", Holder{Any: Celsius(-40), B: "cold"}),
		v("interface_struct", Holder{A: 2, Any: Point{7, 8}, B: "after"}),
		v("interface_slice_of_structs", Holder{Any: []Point{{1, 2}, {3, 4}}}),
		v("interface_nested", Holder{Any: Tagged{"outer", Tagged{"inner", Point{9, 9}}}, B: "end"}),
		v("interface_in_interface_late_type", Tagged{"a", Tagged{"b", []Point{{1, 1}}}}),
		v("interface_maps_and_slices", []interface{}{"s", float64(1), true, nil,
			map[string]interface{}{"k": []interface{}{map[string]interface{}{"deep": "yes"}}}}),
		v("interface_gob_encoder", Holder{Any: when}),
		v("interface_marshaler", Holder{Any: Binary{1, 2}}),
		v("security_group_rules", sampleSpaceModel().SecurityGroups[0].Rules),
		v("gob_encoders", Stamp{When: when, Big: big.NewInt(-12345678901234), Label: "stamp"}),
		v("gob_encoder_top", when),
		v("big_int_top", new(big.Int).Lsh(big.NewInt(1), 100)),
		v("marshalers", Marshalers{Bin: Binary{7, 8}, Ptr: &Binary{}}),
		v("recursive_list", *chain),
		v("recursive_tree", Tree{"root", []Tree{{"a", nil}, {"b", []Tree{{"c", nil}}}}}),
		v("multiple_values", Point{1, 2}, Point{3, 4}, "between", Point{5, 6}, Holder{Any: Point{}}, Holder{Any: Point{1, 0}}),
		v("host_plugin_metadata", expectedMetadata()),
		v("host_organization", sampleOrg()),
		v("host_organization_empty", Organization{}),
		v("host_space", Space{SpaceFields: SpaceFields{Guid: "space-guid-7", Name: "dev"}}),
		v("host_get_space_model", sampleSpaceModel()),
		v("host_reply_string", "https://api.example.test"),
		v("host_reply_bool", true),
	}
}
